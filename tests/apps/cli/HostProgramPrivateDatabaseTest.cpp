#include "HostProgramFixture.hpp"
#include "TestSupport.hpp"
#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/settings/DatabaseSettings.hpp"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The permission bits in octal, e.g. "0600"; "missing" when there is nothing at the path.
std::string ModeOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return "missing";
    }
    return Octal(status.st_mode & 07777);
}

// Sets the process's umask for one scope; the host program started meanwhile inherits it.
class TScopedUmask {
public:
    explicit TScopedUmask(mode_t mask) : FPrevious(umask(mask)) {}
    ~TScopedUmask() { umask(FPrevious); }
    TScopedUmask(const TScopedUmask&) = delete;
    TScopedUmask& operator=(const TScopedUmask&) = delete;

private:
    mode_t FPrevious;
};

TEST_F(THostProgramTest, ANewDatabaseAndTheFoldersMadeForItAreTheOwnersAlone) {
    const struct {
        mode_t Mask;
        const char* Name;
    } umasks[] = {{022, "umask-022"}, {0, "umask-000"}, {0277, "umask-277"}};
    for (const auto& [mask, name] : umasks) {
        SCOPED_TRACE(name);
        const std::string existing = FDirectory + "/" + name;
        ASSERT_TRUE(std::filesystem::create_directory(existing));
        ASSERT_EQ(chmod(existing.c_str(), 0755), 0);
        FDatabasePath = existing + "/practice/host/medidata.db";
        const TScopedUmask scopedUmask(mask);

        const host::test::TCommandRun run = Run({"init"});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(ModeOf(existing), "0755");
        EXPECT_EQ(ModeOf(existing + "/practice"), "0700");
        EXPECT_EQ(ModeOf(existing + "/practice/host"), "0700");
        EXPECT_EQ(ModeOf(FDatabasePath), "0600");

        // SQLite makes its companion files while a connection writes, with the database file's mode.
        const auto database = host::db::OpenHostDatabase(FDatabasePath);
        host::TDatabaseSettings(database).WriteString("MediPort", "BaseURL", "https://box.praxis.local/");
        for (const char* companion : {"-wal", "-shm"}) {
            SCOPED_TRACE(companion);
            EXPECT_EQ(ModeOf(FDatabasePath + companion), "0600");
        }
    }
}

// The program keeps the mode a user chose for an existing file, but tells when others can read the file.
TEST_F(THostProgramTest, InitWarnsWhenOthersCanReadTheDatabaseAndKeepsItsMode) {
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    const struct {
        mode_t Mode;
        bool Warned;
    } cases[] = {{0600, false}, {0640, true}, {0604, true}, {0620, false}, {0660, true}};
    for (const auto& existing : cases) {
        SCOPED_TRACE(Octal(existing.Mode));
        ASSERT_EQ(chmod(FDatabasePath.c_str(), existing.Mode), 0);
        const host::test::TCommandRun run = Run({"init"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        if (existing.Warned) {
            EXPECT_EQ(run.Err, "warning: the host database " + FDatabasePath +
                                   " is readable by other users; chmod 600 " + FDatabasePath +
                                   " keeps its passwords private\n");
        } else {
            EXPECT_THAT(run.Err, Not(HasSubstr("warning")));
        }
        EXPECT_EQ(ModeOf(FDatabasePath), Octal(existing.Mode));
    }
}

} // namespace
