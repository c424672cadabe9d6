// Bill look-ups by number and address look-ups by company name through host record sets, beside the same
// look-up written directly against the back end's C API with one prepared statement (the floor).
//
// SQLite always runs; PostgreSQL runs when MEDIDATA_TEST_POSTGRES_HOST and _PORT name a cluster (bench/run
// starts one).
#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/db/PostgresDatabase.hpp"
#include "host/db/RecordSet.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

// Keys run from 1 to RowCount; NextKey and the id checks rely on this.
constexpr std::int64_t RowCount = 100000;

// An unset variable reads as an empty string.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Only the host variable decides; the port is passed through as it is.
bool PostgresAvailable() {
    return !Environment("MEDIDATA_TEST_POSTGRES_HOST").empty();
}

// Connects as the postgres user to `database` on the cluster that the two variables name.
std::string PostgresUri(const std::string& database) {
    return "postgresql://postgres@/" + database + "?host=" + Environment("MEDIDATA_TEST_POSTGRES_HOST") +
           "&port=" + Environment("MEDIDATA_TEST_POSTGRES_PORT");
}

// Walks all keys in a scattered order, so that no look-up finds its page where the last one left it.
std::int64_t NextKey(std::int64_t number) {
    // The result always lies in 1..RowCount. For example, 1 gives 7920, and 7920 gives 15839.
    return (number + 7918) % RowCount + 1;
}

std::string CompanyName(std::int64_t number) {
    return "Company " + std::to_string(number);
}

// 100,000 bills numbered 1.. and 100,000 addresses named "Company 1".., written by the database itself.
void Fill(host::db::TDatabase& database) {
    // One transaction for both tables. The recursive series yields 1..RowCount, and each row is
    // numbered by i.
    database.InTransaction([&] {
        const std::string series =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(RowCount) + ") ";
        database.Execute("INSERT INTO bill_list (billnumber, customerid, customeraccountid) " + series +
                         "SELECT i, i, i FROM n");
        database.Execute("INSERT INTO adrpro_addresses_det (companyname, bagnumber) " + series +
                         "SELECT 'Company ' || i, i FROM n");
    });
    // PostgreSQL gets statistics for the new rows before anything is measured, so its planner sees
    // the filled tables.
    if (database.Backend() == host::db::TDbBackend::PostgreSQL) {
        database.Execute("ANALYZE");
    }
}

// One filled host database per back end, made once for the whole run.
struct TBenchDatabases {
    std::string SqlitePath;
    std::shared_ptr<host::db::TDatabase> Sqlite;
    std::string PostgresUri;
    std::shared_ptr<host::db::TDatabase> Postgres;

    // The SQLite file goes into a fresh private folder. The PostgreSQL database is dropped,
    // created and filled anew only when a cluster is named.
    TBenchDatabases() {
        const std::string folder =
            host::platform::CreatePrivateDirectory(host::GetTempPath(), "lookup-bench-").string();
        SqlitePath = folder + "/host.db";
        Sqlite = host::db::OpenHostDatabase(SqlitePath);
        Fill(*Sqlite);
        if (PostgresAvailable()) {
            // FORCE ends sessions left on the old database; each statement uses its own
            // short-lived connection to the maintenance database.
            host::db::TPostgresDatabase(::PostgresUri("postgres"))
                .Execute("DROP DATABASE IF EXISTS lookup_bench WITH (FORCE)");
            host::db::TPostgresDatabase(::PostgresUri("postgres")).Execute("CREATE DATABASE lookup_bench");
            PostgresUri = ::PostgresUri("lookup_bench");
            Postgres = host::db::OpenHostDatabase(PostgresUri);
            Fill(*Postgres);
        }
    }
    // The folder is derived from SqlitePath, so the file and the folder go together.
    ~TBenchDatabases() { host::DeleteDirectory(Folder()); }

    std::string Folder() const { return SqlitePath.substr(0, SqlitePath.rfind('/')); }

    // Postgres is null without a cluster; callers must check for that.
    std::shared_ptr<host::db::TDatabase> For(host::db::TDbBackend backend) const {
        return backend == host::db::TDbBackend::SQLite ? Sqlite : Postgres;
    }
};

TBenchDatabases& Databases() {
    // The object is built on first use and destroyed at program exit, after the runs.
    static TBenchDatabases databases;
    return databases;
}

// The look-ups as the module makes them: a record set for the call, only the wanted column, one filter.
std::int64_t RecordSetLookup(const std::shared_ptr<host::db::TDatabase>& database, const char* table,
                             const char* column, host::TVariant value) {
    host::TNxRecordSet records(database, nullptr);
    // Auto-open is off so the schema, the field and the filter are all set before Open runs the
    // query.
    records.SetAutoOpen(false);
    records.SetSchemaName(table);
    records.SetSelectAllFields(false);
    records.AddSelectField("id");
    records.ActiveSchema().AddFilter(column, std::move(value));
    records.Open();
    // The id of the first row found; the caller checks that it is the wanted one.
    return records.GetDatabaseID(0);
}

host::TVariant KeyFor(bool byName, std::int64_t number) {
    return byName ? host::TVariant(CompanyName(number)) : host::TVariant(number);
}

void RecordSet(benchmark::State& state, host::db::TDbBackend backend, bool byName) {
    auto database = Databases().For(backend);
    if (!database) {
        state.SkipWithError("no PostgreSQL cluster");
        return;
    }
    const char* table = byName ? "adrpro_addresses_det" : "bill_list";
    const char* column = byName ? "companyname" : "billnumber";
    std::int64_t number = 1;
    for (auto _ : state) {
        const std::int64_t id = RecordSetLookup(database, table, column, KeyFor(byName, number));
        // Ids match numbers only because each table was filled fresh in key order, so a mismatch
        // means the look-up found another row.
        if (id != number) {
            state.SkipWithError("wrong record found");
            return;
        }
        number = NextKey(number);
    }
}

void SqliteFloor(benchmark::State& state, bool byName) {
    sqlite3* connection = nullptr;
    // Read-only and without SQLite's mutex: this connection is only read, from one thread.
    sqlite3_open_v2(Databases().SqlitePath.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    const char* sql = byName ? "SELECT id FROM adrpro_addresses_det WHERE companyname = ?"
                             : "SELECT id FROM bill_list WHERE billnumber = ?";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    std::int64_t number = 1;
    for (auto _ : state) {
        if (byName) {
            const std::string name = CompanyName(number);
            // SQLITE_TRANSIENT makes SQLite copy the text, since `name` ends with this iteration.
            sqlite3_bind_text(statement, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, 1, number);
        }
        if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int64(statement, 0) != number) {
            state.SkipWithError("wrong record found");
            break;
        }
        // Reset lets the same prepared statement run again; the next bind replaces the value.
        sqlite3_reset(statement);
        number = NextKey(number);
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
}

void PostgresFloor(benchmark::State& state, bool byName) {
    if (!PostgresAvailable()) {
        state.SkipWithError("no PostgreSQL cluster");
        return;
    }
    // Builds and fills lookup_bench first, if that has not happened yet.
    Databases();
    PGconn* connection = PQconnectdb(PostgresUri("lookup_bench").c_str());
    const char* sql = byName ? "SELECT id FROM adrpro_addresses_det WHERE companyname = $1"
                             : "SELECT id FROM bill_list WHERE billnumber = $1";
    // Prepared once under the name "lookup"; the result is only freed.
    PQclear(PQprepare(connection, "lookup", sql, 1, nullptr));
    std::int64_t number = 1;
    for (auto _ : state) {
        // Parameters go as text, and the server converts them to the column's type.
        const std::string key = byName ? CompanyName(number) : std::to_string(number);
        const char* values[] = {key.c_str()};
        PGresult* result = PQexecPrepared(connection, "lookup", 1, values, nullptr, nullptr, 0);
        // Exactly one row must be found, and its id must equal the key.
        const bool found = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                           std::stoll(PQgetvalue(result, 0, 0)) == number;
        PQclear(result);
        if (!found) {
            state.SkipWithError("wrong record found");
            break;
        }
        number = NextKey(number);
    }
    PQfinish(connection);
}

using host::db::TDbBackend;
// Each floor is registered before its record-set counterpart, back end by back end.
BENCHMARK_CAPTURE(SqliteFloor, BillByNumber, false);
BENCHMARK_CAPTURE(RecordSet, SQLite_BillByNumber, TDbBackend::SQLite, false);
BENCHMARK_CAPTURE(SqliteFloor, AddressByName, true);
BENCHMARK_CAPTURE(RecordSet, SQLite_AddressByName, TDbBackend::SQLite, true);
BENCHMARK_CAPTURE(PostgresFloor, BillByNumber, false);
BENCHMARK_CAPTURE(RecordSet, PostgreSQL_BillByNumber, TDbBackend::PostgreSQL, false);
BENCHMARK_CAPTURE(PostgresFloor, AddressByName, true);
BENCHMARK_CAPTURE(RecordSet, PostgreSQL_AddressByName, TDbBackend::PostgreSQL, true);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Filling the databases takes seconds; it happens before any measurement.
    Databases();
    // Runs the benchmarks chosen on the command line; skipped ones report their error.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
