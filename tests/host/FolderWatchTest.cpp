#include "host/service/FolderWatch.hpp"

#include "TestSupport.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/inotify.h>

namespace host {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The inotify instances this process holds: the kernel counts them against the user's small allowance.
int InotifyInstances() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") {
            ++count;
        }
    }
    return count;
}

void WriteFile(const std::filesystem::path& path) {
    std::ofstream(path) << "x";
}

std::set<std::string> NamesOf(const std::vector<TFolderChange>& changes) {
    std::set<std::string> names;
    for (const TFolderChange& change : changes) {
        names.insert(change.Name);
    }
    return names;
}

// A service watches its outbox and its database's folder; a hundred services of one user must not use up the
// kernel's 128 instances, and neither watch may take what the other saw.
TEST(FolderWatch, WatchesOfAProcessShareOneInstanceAndEachTakesOnlyItsFolder) {
    test::TTempDir outbox;
    test::TTempDir database;
    const int before = InotifyInstances();
    TFolderWatch outboxWatch(outbox.Path(), IN_CLOSE_WRITE);
    TFolderWatch databaseWatch(database.Path(), IN_CLOSE_WRITE);
    EXPECT_EQ(InotifyInstances(), before + 1);
    EXPECT_EQ(outboxWatch.Descriptor(), databaseWatch.Descriptor());

    WriteFile(outbox.Path() / "invoice.xml");
    WriteFile(database.Path() / "host.db-wal");
    EXPECT_EQ(NamesOf(outboxWatch.TakeChanges()), std::set<std::string>{"invoice.xml"});
    EXPECT_TRUE(databaseWatch.HasPending())
        << "read from the descriptor by the other watch, still to be taken";
    EXPECT_EQ(NamesOf(databaseWatch.TakeChanges()), std::set<std::string>{"host.db-wal"});
    EXPECT_FALSE(databaseWatch.HasPending());
    EXPECT_THAT(outboxWatch.TakeChanges(), IsEmpty()) << "a change is taken once";
}

// The outbox may be the database's own folder: one kernel watch then serves both, each with its own events,
// and ending one leaves the other watching.
TEST(FolderWatch, TwoWatchesOfOneFolderTakeTheirOwnEventsAndOutliveEachOther) {
    test::TTempDir folder;
    auto created = std::make_unique<TFolderWatch>(folder.Path(), IN_CREATE);
    TFolderWatch written(folder.Path(), IN_CLOSE_WRITE);

    WriteFile(folder.Path() / "a.xml");
    const auto createdChanges = created->TakeChanges();
    ASSERT_EQ(createdChanges.size(), 1u);
    EXPECT_EQ(createdChanges[0].Name, "a.xml");
    EXPECT_NE(createdChanges[0].Mask & IN_CREATE, 0u);
    const auto writtenChanges = written.TakeChanges();
    ASSERT_EQ(writtenChanges.size(), 1u);
    EXPECT_NE(writtenChanges[0].Mask & IN_CLOSE_WRITE, 0u);

    created.reset();
    WriteFile(folder.Path() / "b.xml");
    EXPECT_EQ(NamesOf(written.TakeChanges()), std::set<std::string>{"b.xml"});
}

TEST(FolderWatch, TheFoldersRemovalEndsItsWatchAndAMissingFolderIsRefusedByName) {
    test::TTempDir parent;
    const std::filesystem::path folder = parent.Path() / "outbox";
    std::filesystem::create_directory(folder);
    TFolderWatch watch(folder, IN_DELETE_SELF);
    std::filesystem::remove(folder);
    std::vector<std::uint32_t> masks;
    for (const TFolderChange& change : watch.TakeChanges()) {
        masks.push_back(change.Mask & (IN_DELETE_SELF | IN_IGNORED));
    }
    EXPECT_THAT(masks, ElementsAre(IN_DELETE_SELF, IN_IGNORED));

    try {
        TFolderWatch missing(folder, IN_CREATE);
        FAIL() << "a missing folder was watched";
    } catch (const Exception& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(folder.string()));
    }
}

} // namespace
} // namespace host
