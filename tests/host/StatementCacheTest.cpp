#include "host/db/StatementCache.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

// A connection of each back end that prepares every statement once and keeps it; "t" holds texts with a
// unique key, so that a statement can be made to fail on demand.
class StatementCache : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
        FDatabase->Execute("CREATE TABLE t (id BIGINT PRIMARY KEY, v TEXT)");
    }

    void Insert(std::int64_t id, const std::string& text) {
        FDatabase->Execute("INSERT INTO t (id, v) VALUES (?, ?)", {id, text});
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& row : FDatabase->Query("SELECT v FROM t ORDER BY id")) {
            texts.push_back(db::AsText(row.at(0)));
        }
        return texts;
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::shared_ptr<db::TDatabase> FDatabase;
};

// Statement `number`'s own text: the number is part of the statement, so no two share a prepared statement.
std::string NumberedQuery(std::size_t number) {
    return "SELECT v, " + std::to_string(number) + " FROM t WHERE id = ?";
}

TEST_P(StatementCache, StatementsBeyondTheBoundKeepGivingTheirOwnResults) {
    Insert(1, "one");
    Insert(2, "two");
    const std::size_t statements = db::StatementCacheCapacity + 40;
    // The second round runs statements whose prepared form the first round's later ones pushed out.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t number = 0; number < statements; ++number) {
            SCOPED_TRACE(number);
            const std::int64_t id = 1 + static_cast<std::int64_t>(number % 2);
            const auto rows = FDatabase->Query(NumberedQuery(number), {id});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].at(0), db::TDbValue(id == 1 ? "one" : "two"));
            EXPECT_EQ(rows[0].at(1), db::TDbValue(static_cast<std::int64_t>(number)));
        }
    }
    if (GetParam() == db::TDbBackend::PostgreSQL) {
        // Statements pushed out of the cache are released on the server too.
        const auto held = FDatabase->Query("SELECT count(*) FROM pg_prepared_statements");
        EXPECT_LE(db::AsInt64(held.at(0).at(0)), static_cast<std::int64_t>(db::StatementCacheCapacity));
    }
}

TEST_P(StatementCache, AStatementThatFailedRunsAgain) {
    Insert(1, "first");
    EXPECT_THROW(Insert(1, "same key"), Exception);
    Insert(2, "second");
    EXPECT_THROW(FDatabase->Execute("INSERT INTO t (id, v) VALUES (?, ?)", {std::int64_t{3}}), Exception);
    Insert(3, "third");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_P(StatementCache, StatementsServeInsideAndOutsideTransactions) {
    // Prepared first in a transaction that is rolled back.
    EXPECT_THROW(FDatabase->InTransaction([&] {
        Insert(1, "rolled back");
        throw Exception("undo");
    }),
                 Exception);
    Insert(2, "outside");
    FDatabase->InTransaction([&] { Insert(3, "committed"); });
    // A transaction that fails in the statement itself.
    EXPECT_THROW(FDatabase->InTransaction([&] {
        Insert(4, "lost");
        Insert(4, "same key");
    }),
                 Exception);
    FDatabase->InTransaction([&] { Insert(5, "after the failure"); });
    Insert(6, "outside again");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"outside", "committed", "after the failure", "outside again"}));
}

// A statement prepared before a column was added reads the table as it is now.
TEST_P(StatementCache, AReadingStatementSeesAColumnAddedLater) {
    Insert(1, "one");
    const auto other = FFile->Open();
    const struct {
        const char* Changer;
        std::shared_ptr<db::TDatabase> Connection;
        bool InTransaction;
    } cases[] = {
        {"this connection", FDatabase, false},
        {"this connection, in a transaction", FDatabase, true},
        {"another connection", other, false},
    };
    std::size_t added = 0;
    for (const auto& change : cases) {
        SCOPED_TRACE(change.Changer);
        ASSERT_EQ(FDatabase->Query("SELECT * FROM t").at(0).size(), 2 + added);
        const std::string column = "c" + std::to_string(++added);
        const auto addAndRead = [&] {
            change.Connection->Execute("ALTER TABLE t ADD COLUMN " + column + " TEXT DEFAULT 'new'");
            return FDatabase->Query("SELECT * FROM t");
        };
        db::TDbRows rows;
        if (change.InTransaction) {
            FDatabase->InTransaction([&] { rows = addAndRead(); });
        } else {
            rows = addAndRead();
        }
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 2 + added);
        EXPECT_EQ(rows[0].at(1), db::TDbValue("one"));
        EXPECT_EQ(rows[0].back(), db::TDbValue("new"));
    }
}

// Threads sharing the connection run cached statements one at a time, each getting its own results.
TEST_P(StatementCache, ThreadsSharingTheConnectionGetTheirOwnResults) {
    Insert(1, "one");
    Insert(2, "two");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t thread = 0; thread < wrong.size(); ++thread) {
        threads.emplace_back([&, thread] {
            for (std::size_t run = 0; run < 50; ++run) {
                const std::size_t number = (thread * 50 + run) % (db::StatementCacheCapacity + 10);
                const std::int64_t id = 1 + static_cast<std::int64_t>(run % 2);
                const auto rows = FDatabase->Query(NumberedQuery(number), {id});
                if (rows.size() != 1 || rows[0].at(0) != db::TDbValue(id == 1 ? "one" : "two") ||
                    rows[0].at(1) != db::TDbValue(static_cast<std::int64_t>(number))) {
                    ++wrong[thread];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementCache,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
