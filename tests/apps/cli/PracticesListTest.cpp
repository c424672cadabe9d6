// `practices list`: every practice configured for medidata-host@NAME with the first line of its `status`, and
// the exit status of the worst, as a monitoring check of the whole server reads it.
#include "HostProgramFixture.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

namespace hostapp::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class PracticesList : public THostProgramTest {
protected:
    void SetUp() override {
        THostProgramTest::SetUp();
        FConfigFolder = FDirectory + "/etc";
        FStateFolder = FDirectory + "/state";
        std::filesystem::create_directories(FConfigFolder);
    }

    void Configure(const std::string& name, const std::string& content) {
        host::test::WriteTextFile(FConfigFolder + "/" + name + ".conf", content);
    }

    // A host database made by `init`, as a practice's set-up makes it.
    void Init(const std::string& location) {
        FDatabasePath = location;
        ASSERT_EQ(Run({"init"}).ExitCode, 0);
    }

    host::test::TCommandRun List() {
        return Run({"practices", "list", "--config-dir", FConfigFolder, "--state-dir", FStateFolder}, false);
    }

    // The first line of `status` on the database, as the practice's row must show it.
    std::string StatusLine(const std::string& location) {
        FDatabasePath = location;
        const std::string out = Run({"status"}).Out;
        return out.substr(0, out.find('\n'));
    }

    std::string FConfigFolder;
    std::string FStateFolder;
};

// The row of a practice: its name first, then its status's first word, database and summary.
std::string Row(const std::string& table, const std::string& name) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + " ", 0) == 0) {
            return line;
        }
    }
    return "<no row for " + name + ">";
}

void ExpectRow(const std::string& table, const std::string& name, const std::string& database,
               const std::string& statusLine) {
    const std::string severity = statusLine.substr(0, statusLine.find(':'));
    const std::string summary = statusLine.substr(statusLine.find(": ") + 2);
    const std::string row = Row(table, name);
    EXPECT_THAT(row, HasSubstr("  " + severity + " "));
    EXPECT_THAT(row, HasSubstr("  " + database + "  "));
    EXPECT_THAT(row, testing::EndsWith("  " + summary));
}

TEST_F(PracticesList, EachPracticeShowsItsStatusAndTheWorstGivesTheExitStatus) {
    const std::string berg = FDirectory + "/berg.db";
    Init(berg);
    Configure("berg",
              "# Praxis am Berg\nMEDIDATA_HOST_DB=\"" + berg + "\"\nMEDIDATA_HOST_ARGS=\"--outbox x\"\n");
    // Without MEDIDATA_HOST_DB the service's database lies in its own state folder.
    const std::string tal = FStateFolder + "/tal/medidata-host.db";
    std::filesystem::create_directories(FStateFolder + "/tal");
    Init(tal);
    Configure("tal", "MEDIDATA_HOST_ARGS=--interval-ms=60000\n");
    const std::string see = FDirectory + "/see-missing.db";
    Configure("see", "MEDIDATA_HOST_DB=" + see + "\n");
    host::test::WriteTextFile(FConfigFolder + "/README.txt", "not a practice\n");

    const host::test::TCommandRun all = List();
    EXPECT_EQ(all.ExitCode, 2) << "a practice without a service is worse than one that cannot be read";
    EXPECT_THAT(all.Out, StartsWith("CRITICAL: 3 practices: 2 CRITICAL, 1 UNKNOWN\nPRACTICE "));
    ExpectRow(all.Out, "berg", berg, StatusLine(berg));
    ExpectRow(all.Out, "tal", tal, StatusLine(tal));
    ExpectRow(all.Out, "see", see, StatusLine(see));
    EXPECT_THAT(StatusLine(berg), StartsWith("CRITICAL: no service is running"));
    EXPECT_THAT(StatusLine(see), StartsWith("UNKNOWN: "));
    EXPECT_FALSE(std::filesystem::exists(see)) << "listing created a practice's database";
    EXPECT_THAT(all.Out, testing::Not(HasSubstr("README")));

    std::filesystem::remove(FConfigFolder + "/berg.conf");
    std::filesystem::remove(FConfigFolder + "/tal.conf");
    const host::test::TCommandRun unknownOnly = List();
    EXPECT_EQ(unknownOnly.ExitCode, 3);
    EXPECT_THAT(unknownOnly.Out, StartsWith("UNKNOWN: 1 practice: 1 UNKNOWN\n"));
}

TEST_F(PracticesList, APasswordInAPracticesDatabaseIsNotShown) {
    Configure("berg",
              "MEDIDATA_HOST_DB='postgresql://medidata:Sekret-7@/berg?host=" + FDirectory + "&port=1'\n");
    const host::test::TCommandRun run = List();
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_THAT(run.Out, HasSubstr("postgresql://medidata:***@/berg"));
    EXPECT_THAT(run.Out + run.Err, testing::Not(HasSubstr("Sekret-7")));
}

TEST_F(PracticesList, NoPracticeConfiguredIsUnknown) {
    const struct {
        const char* Case;
        std::string Folder;
        std::string FirstLine;
    } cases[] = {
        {"an empty folder", FConfigFolder, "UNKNOWN: no practice is configured in " + FConfigFolder},
        {"no folder", FDirectory + "/none",
         "UNKNOWN: The practices' folder " + FDirectory + "/none cannot be read"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Case);
        // The folder as the environment names it, as a test or a second installation would.
        const host::test::TScopedEnvironment folder("MEDIDATA_HOST_PRACTICES", each.Folder);
        const host::test::TCommandRun run = Run({"practices", "list"}, false);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_THAT(run.Out, StartsWith(each.FirstLine));
    }
}

} // namespace
} // namespace hostapp::test
