/*
 * Checks, on SQLite and PostgreSQL, that reads are never blocked by a writer. SetUp writes a
 * "before" state to each store: settings, data store, service state, one outgoing item and its
 * queue entry. The test then opens a writing connection and changes all of these inside a
 * transaction. Before that transaction ends, it opens a fresh connection and checks that every
 * read returns the "before" state.
 */
#include "TestSupport.hpp"
#include "host/datastore/DatabaseDataStore.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/items/ItemStore.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceState.hpp"
#include "host/settings/DatabaseSettings.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

class ReadsBesideAWriter : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        // Skips the back end for this parameter when it cannot be reached.
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        const auto database = FFile->Open();
        TDatabaseSettings(database).WriteString("S", "k", "before");
        TDatabaseDataStore(database).Put("{guid}", "", BytesOf("before"));
        TServiceState(database).Set("heartbeat", "before");
        TCommItemData item;
        item.Attachements.Add().SetFileName("invoice.xml");
        FItemId = TItemStore(database).Add(item, TItemDirection::Outgoing);
        // The queue entry makes the item unsettled, giving both the queue and UnsettledOutgoingIds
        // one entry for the writer to remove.
        TSendQueue(database).Enqueue(FItemId, "");
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::int64_t FItemId = -1;
};

// A service stopped in the middle of a write holds its transaction (on SQLite the database's write lock)
// until it goes on: whatever only reads, from opening the database on, answers meanwhile with the state
// before that write, and never waits for it.
TEST_P(ReadsBesideAWriter, EveryReadAnswersWhileAWriterIsStoppedInItsTransaction) {
    // A separate connection, so its open transaction is the one the readers must not wait for.
    const auto writer = FFile->OpenRaw();
    writer->InTransaction([&] {
        writer->Execute("UPDATE host_settings SET value = 'during' WHERE name = 'k'");
        writer->Execute("UPDATE host_datastore SET content = ? WHERE guid = '{guid}'", {BytesOf("during")});
        writer->Execute("UPDATE host_service_state SET value = 'during' WHERE name = 'heartbeat'");
        // Marks every item with send state 2; the reader must still see 0.
        writer->Execute("UPDATE host_items SET send_state = 2");
        writer->Execute("DELETE FROM host_send_queue");
        // Adds a log line inside the transaction; the reader must see an empty log, since SetUp
        // logs nothing.
        writer->Execute("INSERT INTO host_event_log (logged_at, kind, text, flag, flag2, thread_id) "
                        "VALUES ('', 0, 'during', 0, 0, 0)");

        // Opened while the write is still open, so even opening an existing database must not wait
        // for the writer.
        const auto reader = db::OpenHostDatabase(FFile->Location(), db::TOpenMode::ExistingOnly);
        EXPECT_EQ(TDatabaseSettings(reader).ReadString("S", "k"), "before");
        TDataStreamWrapper entry(TDatabaseDataStore(reader).Get("{guid}", "")->GetContent());
        EXPECT_EQ(StreamToRawByteString(entry), BytesOf("before"));
        EXPECT_EQ(TServiceState(reader).Get("heartbeat"), "before");
        const TItemStore items(reader);
        EXPECT_EQ(items.Load(FItemId).Item->SendState, 0);
        EXPECT_EQ(items.UnsettledOutgoingIds(), std::vector<std::int64_t>{FItemId});
        EXPECT_EQ(TSendQueue(reader).All().size(), 1u);
        EXPECT_TRUE(ReadEventLog(*reader).empty());
        // The same check again inside a snapshot, which must not wait either.
        reader->InSnapshot([&] { EXPECT_EQ(items.Ids(), std::vector<std::int64_t>{FItemId}); });
    });
}

// Runs every test once per back end, each named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ReadsBesideAWriter,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
