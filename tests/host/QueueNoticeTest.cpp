#include "host/service/QueueNotice.hpp"

#include "TestSupport.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/FolderWatch.hpp"
#include "host/service/SendQueue.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

namespace host {
namespace {

using namespace std::chrono_literals;

class QueueNotice : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
        FNotice = TQueueNotice::For(FFile->Location(), FDatabase);
    }

    std::int64_t AddItem(const std::shared_ptr<db::TDatabase>& database) {
        TCommItemData item;
        item.Attachements.Add().SetFileName("invoice.xml");
        return TItemStore(database).Add(item, TItemDirection::Outgoing);
    }

    // Whether a notice is taken within `wait`: the descriptor waited on where there is one, as the service
    // does, else taken once after the wait, as at the service's next wake-up.
    bool NoticeWithin(std::chrono::milliseconds wait) {
        if (FNotice->Descriptor() >= 0) {
            pollfd watched{FNotice->Descriptor(), POLLIN, 0};
            ::poll(&watched, 1, static_cast<int>(wait.count()));
        }
        return FNotice->TakeNotice();
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::shared_ptr<db::TDatabase> FDatabase;
    std::unique_ptr<TQueueNotice> FNotice;
};

// A command queues an item in a process of its own: the service hears of it when the entry commits (not
// before, when it could not read it yet), once, and hears nothing while nobody changes anything.
TEST_P(QueueNotice, AnEntryQueuedElsewhereIsNoticedOnceWhenItCommits) {
    EXPECT_FALSE(NoticeWithin(50ms)) << "nothing changed yet";
    const auto command = FFile->Open();
    const std::int64_t id = AddItem(command);
    NoticeWithin(50ms);

    command->InTransaction([&] {
        TSendQueue(command).Enqueue(id);
        EXPECT_FALSE(NoticeWithin(200ms)) << "the entry is not committed yet";
    });
    EXPECT_TRUE(NoticeWithin(5000ms));
    EXPECT_FALSE(NoticeWithin(50ms)) << "a notice is taken once";
    EXPECT_EQ(TSendQueue(FDatabase).All().size(), 1u) << "what the notice told of can be read";
}

// The service's outbox watch shares the process's one watching instance with the database's: when it reads
// the descriptor first, the commit it read for the notice must still wake the service instead of waiting for
// the safety look.
TEST_P(QueueNotice, ACommitReadByTheProcessesOtherWatchStillCounts) {
    if (GetParam() != db::TDbBackend::SQLite) {
        GTEST_SKIP() << "PostgreSQL tells of new entries on its own connection, not through a folder watch";
    }
    test::TTempDir outbox;
    TFolderWatch outboxWatch(outbox.Path(), IN_CLOSE_WRITE);
    const auto command = FFile->Open();
    TSendQueue(command).Enqueue(AddItem(command));
    pollfd watched{FNotice->Descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&watched, 1, 5000), 1);

    EXPECT_TRUE(outboxWatch.TakeChanges().empty());
    EXPECT_TRUE(FNotice->Unsettled()) << "the notice's write waits to be taken";
    EXPECT_TRUE(FNotice->TakeNotice());
}

INSTANTIATE_TEST_SUITE_P(Backends, QueueNotice,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
