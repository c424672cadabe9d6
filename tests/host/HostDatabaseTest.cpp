#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/datastore/DatabaseDataStore.hpp"
#include "host/db/HostSchema.hpp"
#include "host/db/SqliteDatabase.hpp"
#include "host/settings/DatabaseSettings.hpp"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>

namespace host {
namespace {

using testing::HasSubstr;
using namespace std::string_literals;

std::string StoredVersionText(const std::string& location) {
    db::TSqliteDatabase raw(location);
    const auto rows = raw.Query("SELECT value FROM host_meta WHERE name = 'schema_version'");
    return rows.size() == 1 ? db::AsText(rows[0].at(0)) : "rows: " + std::to_string(rows.size());
}

void SetStoredVersion(const std::string& location, const std::string& version) {
    db::TSqliteDatabase raw(location);
    raw.Execute("UPDATE host_meta SET value = ? WHERE name = 'schema_version'", {version});
}

TEST(HostDatabase, NewFileGetsTheCurrentLayout) {
    test::TTestHostDatabase file;
    const auto database = file.Open();
    EXPECT_EQ(db::StoredSchemaVersion(*database), db::CurrentSchemaVersion);
    for (const char* table : {"host_settings", "host_datastore", "host_event_log"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(database
                      ->Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                              {std::string(table)})
                      .size(),
                  1u);
    }
    EXPECT_EQ(database->Location(), file.Location());
}

TEST(HostDatabase, ReopeningKeepsDataAndTheLayoutVersion) {
    test::TTestHostDatabase file;
    {
        const auto database = file.Open();
        TDatabaseSettings(database).WriteString("S", "k", "kept");
        TDatabaseDataStore(database).Put("g", "", BytesOf("content"));
    }
    for (int reopening = 0; reopening < 2; ++reopening) {
        SCOPED_TRACE(reopening);
        const auto database = file.Open();
        EXPECT_EQ(TDatabaseSettings(database).ReadString("S", "k"), "kept");
        EXPECT_TRUE(TDatabaseDataStore(database).Exists("g", ""));
    }
    EXPECT_EQ(StoredVersionText(file.Location()), std::to_string(db::CurrentSchemaVersion));
}

TEST(HostDatabase, NewerLayoutIsRefusedAndLeftAlone) {
    test::TTestHostDatabase file;
    {
        const auto database = file.Open();
        TDatabaseSettings(database).WriteString("S", "k", "kept");
    }
    const std::string newer = std::to_string(db::CurrentSchemaVersion + 1);
    SetStoredVersion(file.Location(), newer);

    try {
        file.Open();
        FAIL() << "a database with a newer layout was opened";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr(file.Location()));
        EXPECT_THAT(error.Message(), HasSubstr("version " + newer));
        EXPECT_THAT(error.Message(), HasSubstr("newer"));
    }
    EXPECT_EQ(StoredVersionText(file.Location()), newer);
    db::TSqliteDatabase raw(file.Location());
    EXPECT_EQ(db::AsText(raw.Query("SELECT value FROM host_settings").at(0).at(0)), "kept");
}

TEST(HostDatabase, UnreadableLayoutVersionIsRefusedWithAHostException) {
    for (const char* version : {"", "abc", "1x", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(version);
        test::TTestHostDatabase file;
        file.Open();
        SetStoredVersion(file.Location(), version);
        EXPECT_THROW(file.Open(), Exception);
    }
}

TEST(HostDatabase, LocationsThatHoldNoDatabaseAreRefused) {
    test::TTempDir directory;
    std::ofstream(directory.File("text.db")) << "This is a text file, not a database, and it is long enough.";
    for (const std::string& location : {std::string(), directory.File("missing/host.db"),
                                        directory.File("text.db"), directory.Path().string()}) {
        SCOPED_TRACE(location);
        EXPECT_THROW(db::OpenHostDatabase(location), Exception);
    }
}

class Connection : public testing::Test {
protected:
    void SetUp() override { FDatabase->Execute("CREATE TABLE t (v)"); }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& row : FDatabase->Query("SELECT v FROM t ORDER BY rowid")) {
            texts.push_back(db::AsText(row.at(0)));
        }
        return texts;
    }

    test::TTestHostDatabase FFile;
    std::shared_ptr<db::TDatabase> FDatabase = FFile.Open();
};

TEST_F(Connection, BoundValuesKeepTheirKind) {
    const std::vector<db::TDbValue> values = {
        std::monostate(),
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        -2.5,
        std::string(),
        "it's \"quoted\"; -- not SQL\0!"s,
        TBytes(),
        TBytes{0, 1, 255},
    };
    for (const auto& value : values) {
        FDatabase->Execute("INSERT INTO t (v) VALUES (?)", {value});
    }
    const auto rows = FDatabase->Query("SELECT v FROM t ORDER BY rowid");
    ASSERT_EQ(rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at(0), values[i]);
    }
}

TEST_F(Connection, MisuseRaisesAHostException) {
    EXPECT_THROW(FDatabase->Execute("INSERT INTO t (v) VALUES (?)"), Exception);
    EXPECT_THROW(FDatabase->Execute("INSERT INTO t (v) VALUES (?)", {std::int64_t{1}, std::int64_t{2}}),
                 Exception);
    EXPECT_THROW(FDatabase->Query("SELECT FROM nowhere"), Exception);
    EXPECT_THROW(FDatabase->Execute("INSERT INTO missing VALUES (1)"), Exception);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Connection, TransactionCommitsOrRollsBackAsAWhole) {
    FDatabase->InTransaction([&] {
        FDatabase->Execute("INSERT INTO t (v) VALUES ('a')");
        FDatabase->InTransaction([&] { FDatabase->Execute("INSERT INTO t (v) VALUES ('b')"); });
    });
    EXPECT_THROW(FDatabase->InTransaction([&] {
        FDatabase->Execute("INSERT INTO t (v) VALUES ('c')");
        FDatabase->InTransaction([&] { FDatabase->Execute("INSERT INTO t (v) VALUES ('d')"); });
        throw Exception("undo");
    }),
                 Exception);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b"}));

    // The connection is usable for a new transaction after a rollback.
    FDatabase->InTransaction([&] { FDatabase->Execute("INSERT INTO t (v) VALUES ('e')"); });
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b", "e"}));
}

TEST_F(Connection, AnotherThreadDoesNotJoinAnOpenTransaction) {
    std::thread other;
    EXPECT_THROW(FDatabase->InTransaction([&] {
        FDatabase->Execute("INSERT INTO t (v) VALUES ('rolled back')");
        other = std::thread([&] { FDatabase->Execute("INSERT INTO t (v) VALUES ('kept')"); });
        // Gives the other thread time to reach the connection while the transaction is still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        throw Exception("undo");
    }),
                 Exception);
    other.join();
    EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace host
