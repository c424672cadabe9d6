#include "host/db/HostDatabase.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/datastore/DatabaseDataStore.hpp"
#include "host/db/HostSchema.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/settings/DatabaseSettings.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::Not;
using namespace std::string_literals;

std::vector<std::string> TableNames(db::TDatabase& database) {
    const char* catalogue = database.Backend() == db::TDbBackend::SQLite
                                ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
                                : "SELECT table_name FROM information_schema.tables "
                                  "WHERE table_schema = current_schema() ORDER BY table_name";
    std::vector<std::string> names;
    for (const auto& row : database.Query(catalogue)) {
        names.push_back(db::AsText(row.at(0)));
    }
    return names;
}

std::string StoredVersionText(const test::TTestHostDatabase& file) {
    const auto raw = file.OpenRaw();
    const auto rows = raw->Query("SELECT value FROM host_meta WHERE name = 'schema_version'");
    return rows.size() == 1 ? db::AsText(rows[0].at(0)) : "rows: " + std::to_string(rows.size());
}

void SetStoredVersion(const test::TTestHostDatabase& file, const std::string& version) {
    file.OpenRaw()->Execute("UPDATE host_meta SET value = ? WHERE name = 'schema_version'", {version});
}

class HostDatabase : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
};

TEST_P(HostDatabase, NewDatabaseGetsTheCurrentLayout) {
    const auto database = FFile->Open();
    EXPECT_EQ(database->Backend(), GetParam());
    EXPECT_EQ(db::StoredSchemaVersion(*database), db::CurrentSchemaVersion);
    EXPECT_THAT(TableNames(*database),
                IsSupersetOf({"host_meta", "host_settings", "host_datastore", "host_event_log"}));
    EXPECT_EQ(database->Location(), FFile->Location());
}

TEST_P(HostDatabase, ReopeningKeepsDataAndTheLayoutVersion) {
    {
        const auto database = FFile->Open();
        TDatabaseSettings(database).WriteString("S", "k", "kept");
        TDatabaseDataStore(database).Put("g", "", BytesOf("content"));
    }
    for (int reopening = 0; reopening < 2; ++reopening) {
        SCOPED_TRACE(reopening);
        const auto database = FFile->Open();
        EXPECT_EQ(TDatabaseSettings(database).ReadString("S", "k"), "kept");
        EXPECT_TRUE(TDatabaseDataStore(database).Exists("g", ""));
    }
    EXPECT_EQ(StoredVersionText(*FFile), std::to_string(db::CurrentSchemaVersion));
}

// From layout 11 on, settings changes are counted, so that a reader keeps what it read while the count stays;
// an older database gets the count with the upgrade, and its settings with it.
TEST_P(HostDatabase, AnOlderLayoutGetsTheCountOfSettingsChanges) {
    {
        const auto database = FFile->Open();
        TDatabaseSettings(database).WriteString("S", "k", "kept");
    }
    FFile->OpenRaw()->Execute("DELETE FROM host_meta WHERE name = 'settings_changes'");
    SetStoredVersion(*FFile, "10");

    const auto database = FFile->Open();
    TDatabaseSettings settings(database);
    EXPECT_EQ(settings.ReadString("S", "k"), "kept");
    settings.ReadString("S", "other");
    const auto before = database->StatementCount();
    database->InSnapshot([&] {
        EXPECT_EQ(settings.ReadString("S", "k"), "kept");
        EXPECT_EQ(settings.ReadString("S", "other"), "");
    });
    EXPECT_EQ(database->StatementCount() - before, 1u) << "the values read are kept";
    TDatabaseSettings(FFile->Open()).WriteString("S", "other", "written elsewhere");
    EXPECT_EQ(settings.ReadString("S", "other"), "written elsewhere");
}

TEST_P(HostDatabase, NewerLayoutIsRefusedAndLeftAlone) {
    {
        const auto database = FFile->Open();
        TDatabaseSettings(database).WriteString("S", "k", "kept");
    }
    const std::string newer = std::to_string(db::CurrentSchemaVersion + 1);
    SetStoredVersion(*FFile, newer);
    const auto tablesBefore = TableNames(*FFile->OpenRaw());

    try {
        FFile->Open();
        FAIL() << "a database with a newer layout was opened";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr(FFile->Location()));
        EXPECT_THAT(error.Message(), HasSubstr("version " + newer));
        EXPECT_THAT(error.Message(), HasSubstr("newer"));
    }
    EXPECT_EQ(StoredVersionText(*FFile), newer);
    const auto raw = FFile->OpenRaw();
    EXPECT_EQ(TableNames(*raw), tablesBefore);
    EXPECT_EQ(db::AsText(raw->Query("SELECT value FROM host_settings").at(0).at(0)), "kept");
}

TEST_P(HostDatabase, UnreadableLayoutVersionIsRefusedWithAHostException) {
    for (const char* version : {"", "abc", "1x", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(version);
        test::TTestHostDatabase file(GetParam());
        file.Open();
        SetStoredVersion(file, version);
        try {
            file.Open();
            ADD_FAILURE() << "a database with an unreadable layout version was opened";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr("unreadable layout version \""s + version + "\""));
        }
        EXPECT_EQ(StoredVersionText(file), version);
    }
}

// Only an SQLite location is a path in the file system.
TEST(HostDatabaseFile, LocationsThatHoldNoDatabaseAreRefused) {
    test::TTempDir directory;
    std::ofstream(directory.File("text.db")) << "This is a text file, not a database, and it is long enough.";
    for (const std::string& location : {std::string(), directory.File("missing/host.db"),
                                        directory.File("text.db"), directory.Path().string()}) {
        SCOPED_TRACE(location);
        EXPECT_THROW(db::OpenHostDatabase(location), Exception);
    }
}

// Messages name the server location, but a password in it must never reach a log or a screen.
TEST(HostDatabaseServer, AnUnreachableServerIsNamedWithoutThePassword) {
    try {
        db::OpenHostDatabase("postgresql://medidata:s3cret@/host?host=/nonexistent-socket-folder");
        FAIL() << "a location without a reachable server was opened";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(),
                    HasSubstr("postgresql://medidata:***@/host?host=/nonexistent-socket-folder"));
        EXPECT_THAT(error.Message(), Not(HasSubstr("s3cret")));
        EXPECT_THAT(error.Message(), Not(testing::ContainsRegex("[\n\r\t]"))) << "one line for a status";
    }
}

TEST(HostDatabaseServer, AnUnreadableAddressIsRefusedWithoutThePassword) {
    for (const char* location :
         {"postgres://medidata:s3cret@[broken/host", "postgresql://medidata:s3cret@/db?port=x"}) {
        SCOPED_TRACE(location);
        try {
            db::OpenHostDatabase(location);
            FAIL() << "an unreadable location was opened";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr("Cannot connect to the host database"));
            EXPECT_THAT(error.Message(), Not(HasSubstr("s3cret")));
        }
    }
}

// Every form libpq takes a password in: a URI's user information or query, or a key=value connection string.
TEST(HostDatabaseServer, LocationsAreShownWithTheirPasswordsMasked) {
    const struct {
        std::string Location;
        std::string Redacted;
    } cases[] = {
        {"postgresql://medidata:pw-1@db.praxis.local/host", "postgresql://medidata:***@db.praxis.local/host"},
        {"postgres://medidata:p%40w%2F2@/host?sslmode=require",
         "postgres://medidata:***@/host?sslmode=require"},
        {"POSTGRESQL://medidata:pw-3@db/host", "POSTGRESQL://medidata:***@db/host"},
        {"postgresql:///host?password=pw-3", "postgresql:///host?password=***"},
        {"postgresql:///host?user=medidata&PASSWORD=p%26w%3D4&port=5432",
         "postgresql:///host?user=medidata&PASSWORD=***&port=5432"},
        {"host=db.praxis.local dbname=host password=pw-5", "host=db.praxis.local dbname=host password=***"},
        {"host=db password = 'p w\\'6' dbname=host", "host=db password = *** dbname=host"},
        {"password=p\\ w7 host=db", "password=*** host=db"},
    };
    for (const auto& location : cases) {
        SCOPED_TRACE(location.Location);
        EXPECT_TRUE(db::IsServerLocation(location.Location));
        EXPECT_EQ(db::RedactedLocation(location.Location), location.Redacted);
        EXPECT_EQ(db::RedactedIn("at " + location.Location + ": invalid port number", location.Location),
                  "at " + location.Redacted + ": invalid port number");
    }
    for (const std::string plain : {"/var/lib/medidata/host.db", "data/a=b/host.db", "host.db",
                                    "postgresql://medidata@/host?host=/run/postgresql&port=5432"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(db::RedactedLocation(plain), plain);
        EXPECT_EQ(db::RedactedIn("at " + plain, plain), "at " + plain);
    }
}

// Only the password where it stands is masked: the same letters elsewhere in a message are words.
TEST(HostDatabaseServer, AShortPasswordLeavesTheRestOfAMessageAlone) {
    const std::string uri = "postgresql://medidata:p@db.praxis.local:bad/host";
    EXPECT_EQ(db::RedactedIn("Cannot connect to " + uri + ": invalid port number: \"bad\"", uri),
              "Cannot connect to postgresql://medidata:***@db.praxis.local:bad/host: invalid port number: "
              "\"bad\"");
    const std::string conninfo = "host=db password=p port=bad";
    EXPECT_EQ(db::RedactedIn("connection to \"" + conninfo + "\" failed: invalid port \"bad\"", conninfo),
              "connection to \"host=db password=*** port=bad\" failed: invalid port \"bad\"");
}

// A file path is an SQLite database; what reads as a libpq connection (in any letter case) is PostgreSQL.
TEST(HostDatabaseServer, ServerLocationsAreToldFromFilePaths) {
    const struct {
        std::string Location;
        bool Server;
    } cases[] = {
        {"postgresql://medidata@db/host", true},
        {"Postgres://medidata@db/host", true},
        {"POSTGRESQL://medidata@db/host", true},
        {"host=db dbname=medidata user=medidata", true},
        {"dbname = medidata", true},
        {"medidata-host.db", false},
        {"/var/lib/medidata-host/medidata-host.db", false},
        {"data/a=b/host.db", false},
        {"postgresql.db", false},
        {"./host=db", false},
    };
    for (const auto& location : cases) {
        SCOPED_TRACE(location.Location);
        EXPECT_EQ(db::IsServerLocation(location.Location), location.Server);
    }
    EXPECT_EQ(db::ConnectionTarget("POSTGRES://medidata@db/Host"), "postgres://medidata@db/Host");
}

// A command that only reads never makes a database where none was: a mistyped location is an error.
TEST(HostDatabaseFile, OpeningOnlyAnExistingDatabaseCreatesNothing) {
    test::TTempDir directory;
    const std::string missing = directory.File("mistyped.db");
    EXPECT_THROW(db::OpenHostDatabase(missing, db::TOpenMode::ExistingOnly), Exception);
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::ofstream(directory.File("empty.db")).close();
    try {
        db::OpenHostDatabase(directory.File("empty.db"), db::TOpenMode::ExistingOnly);
        ADD_FAILURE() << "an empty file was opened as a host database";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("holds no host database"));
    }
    db::OpenHostDatabase(directory.File("host.db"));
    EXPECT_NO_THROW(db::OpenHostDatabase(directory.File("host.db"), db::TOpenMode::ExistingOnly));
}

// A connection with two tables: "t" for texts in the order written, "kinds" with a column for each kind of
// value. On SQLite the kind columns have no declared type, so a value comes back exactly as it was bound and
// not as the column's affinity would turn it.
class Connection : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
        const bool postgres = GetParam() == db::TDbBackend::PostgreSQL;
        const std::string id = postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
        FDatabase->Execute("CREATE TABLE t (id " + id + ", v TEXT)");
        FDatabase->Execute("CREATE TABLE kinds (id " + id +
                           (postgres ? ", i BIGINT, r DOUBLE PRECISION, s TEXT, b BYTEA)" : ", i, r, s, b)"));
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

TEST_P(Connection, BoundValuesKeepTheirKind) {
    const std::vector<std::string> columns = {"i", "r", "s", "b"};
    const std::vector<std::pair<std::string, db::TDbValue>> values = {
        {"s", std::monostate()},
        {"i", std::numeric_limits<std::int64_t>::min()},
        {"i", std::numeric_limits<std::int64_t>::max()},
        {"r", -2.5},
        {"s", std::string()},
        {"s", "it's \"quoted\"; -- not SQL"s},
        {"b", TBytes()},
        {"b", TBytes{0, 1, 255}},
    };
    for (const auto& [column, value] : values) {
        FDatabase->Execute("INSERT INTO kinds (" + column + ") VALUES (?)", {value});
    }
    const auto rows = FDatabase->Query("SELECT i, r, s, b FROM kinds ORDER BY id");
    ASSERT_EQ(rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        for (std::size_t column = 0; column < columns.size(); ++column) {
            EXPECT_EQ(rows[i].at(column),
                      columns[column] == values[i].first ? values[i].second : db::TDbValue())
                << "column " << columns[column];
        }
    }
}

// The server takes text zero-terminated; storing a shortened text there would lose data without a word.
TEST_P(Connection, ATextWithAZeroByteIsKeptWholeOrRefused) {
    const std::string text = "it's \"quoted\"; -- not SQL\0!"s;
    if (GetParam() == db::TDbBackend::PostgreSQL) {
        try {
            FDatabase->Execute("INSERT INTO kinds (s) VALUES (?)", {text});
            ADD_FAILURE() << "a text with a zero byte was stored";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr("zero byte"));
        }
        EXPECT_TRUE(FDatabase->Query("SELECT s FROM kinds").empty());
    } else {
        FDatabase->Execute("INSERT INTO kinds (s) VALUES (?)", {text});
        const auto rows = FDatabase->Query("SELECT s FROM kinds");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at(0), db::TDbValue(text));
    }
}

TEST_P(Connection, MisuseRaisesAHostExceptionAndChangesNothing) {
    const struct {
        const char* Sql;
        std::vector<db::TDbValue> Parameters;
    } misuses[] = {
        {"INSERT INTO t (v) VALUES (?)", {}},
        {"INSERT INTO t (v) VALUES (?)", {std::int64_t{1}, std::int64_t{2}}},
        {"SELECT FROM nowhere", {}},
        {"INSERT INTO missing VALUES (1)", {}},
        {"INSERT INTO t (v) VALUES ('first'); INSERT INTO t (v) VALUES ('second')", {}},
    };
    for (const auto& misuse : misuses) {
        SCOPED_TRACE(misuse.Sql);
        EXPECT_THROW(FDatabase->Execute(misuse.Sql, misuse.Parameters), Exception);
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_P(Connection, TransactionCommitsOrRollsBackAsAWhole) {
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

// A deferred check fails only at COMMIT; the work must then be gone and the connection usable again.
TEST_P(Connection, AFailedCommitRaisesAndLeavesNothingBehind) {
    FDatabase->Execute("CREATE TABLE parent (id BIGINT PRIMARY KEY)");
    FDatabase->Execute(
        "CREATE TABLE child (parent_id BIGINT REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    EXPECT_THROW(FDatabase->InTransaction([&] {
        FDatabase->Execute("INSERT INTO t (v) VALUES ('lost')");
        FDatabase->Execute("INSERT INTO child (parent_id) VALUES (?)", {std::int64_t{7}});
    }),
                 Exception);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(FDatabase->Query("SELECT parent_id FROM child").empty());

    FDatabase->InTransaction([&] { FDatabase->Execute("INSERT INTO t (v) VALUES ('after')"); });
    EXPECT_EQ(Texts(), std::vector<std::string>{"after"});
}

TEST_P(Connection, AnotherThreadDoesNotJoinAnOpenTransaction) {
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

// Exclusive transactions with one key run one after the other, also on two connections (two processes).
TEST_P(Connection, ExclusiveTransactionsWithOneKeyDoNotOverlap) {
    const auto other = FFile->Open();
    std::atomic<bool> firstInside{false};
    std::thread second;
    FDatabase->InExclusiveTransaction(7, [&] {
        FDatabase->Execute("INSERT INTO t (v) VALUES ('first begins')");
        firstInside = true;
        second = std::thread([&] {
            other->InExclusiveTransaction(7, [&] { other->Execute("INSERT INTO t (v) VALUES ('second')"); });
        });
        // Gives the second connection time to reach its transaction while the first is still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        FDatabase->Execute("INSERT INTO t (v) VALUES ('first ends')");
    });
    second.join();
    EXPECT_TRUE(firstInside);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first begins", "first ends", "second"}));
}

// A database of the layout before received items had their unique key, holding one response twice.
TEST_P(HostDatabase, AnOlderDatabaseWithAResponseStoredTwiceKeepsBothUnderTheNewKey) {
    {
        const auto raw = FFile->Open();
        raw->Execute("DROP INDEX host_items_incoming_identifier");
        raw->Execute("DROP INDEX host_event_log_once_key");
        raw->Execute("ALTER TABLE host_event_log DROP COLUMN once_key");
        for (const std::string& table : test::TablesSinceLayout6) {
            raw->Execute("DROP TABLE " + table);
        }
        raw->Execute("ALTER TABLE host_items DROP COLUMN handled");
        for (int copy = 0; copy < 2; ++copy) {
            raw->Execute(
                "INSERT INTO host_items (direction, subject, sender_address, recipients, identifier, "
                "send_state, delivery_state, body, body_format, meta_data, meta_processing, stored_at) "
                "VALUES ('in', 'R', '', '[]', 'ELA-1', 0, 0, '', 0, ?, ?, '')",
                {TBytes{}, TBytes{}});
        }
    }
    SetStoredVersion(*FFile, "4");
    const auto database = FFile->Open();
    std::vector<std::string> identifiers;
    for (const auto& row : database->Query("SELECT id, identifier FROM host_items ORDER BY id")) {
        identifiers.push_back(db::AsText(row.at(1)));
    }
    ASSERT_EQ(identifiers.size(), 2u);
    EXPECT_EQ(identifiers[0], "ELA-1");
    EXPECT_THAT(identifiers[1], testing::StartsWith("ELA-1 #"));
}

// A database of the layout that knew outbox files by name and content: each content is known once, under its
// first item, and a file still waiting in the queue keeps waiting for its item.
TEST_P(HostDatabase, OutboxFilesOfTheOlderLayoutAreKnownByTheirContent) {
    const std::string first(64, 'a');
    const std::string second(64, 'b');
    {
        const auto raw = FFile->Open();
        raw->Execute("DROP TABLE host_invoice_contents");
        raw->Execute("DROP TABLE host_outbox_refusals");
        for (const std::string& table : test::TablesSinceLayout9) {
            raw->Execute("DROP TABLE " + table);
        }
        raw->Execute("CREATE TABLE host_outbox_files (source_key TEXT PRIMARY KEY, item_id BIGINT NOT NULL)");
        for (const auto& [key, item] : std::vector<std::pair<std::string, std::int64_t>>{
                 {"a.xml\n" + first, 1}, {"b.xml\n" + second, 2}, {"copy of a.xml\n" + first, 3}}) {
            raw->Execute("INSERT INTO host_outbox_files (source_key, item_id) VALUES (?, ?)", {key, item});
        }
        raw->Execute("INSERT INTO host_send_queue (item_id, queued_at, attempts, next_attempt, last_error, "
                     "source_file) VALUES (2, 0, 0, 0, '', '/outbox/b.xml')");
    }
    SetStoredVersion(*FFile, "6");
    const auto database = FFile->Open();
    EXPECT_THAT(TableNames(*database), Not(testing::Contains("host_outbox_files")));
    const auto rows = database->Query("SELECT content_sha256, item_id, source_file, file_settled FROM "
                                      "host_invoice_contents ORDER BY item_id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(db::AsText(rows[0][0]), first);
    EXPECT_EQ(db::AsInt64(rows[0][1]), 1);
    EXPECT_EQ(db::AsInt64(rows[0][3]), 1);
    EXPECT_EQ(db::AsText(rows[1][0]), second);
    EXPECT_EQ(db::AsText(rows[1][2]), "/outbox/b.xml");
    EXPECT_EQ(db::AsInt64(rows[1][3]), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostDatabase,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, Connection,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
