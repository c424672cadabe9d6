#include "TestSupport.hpp"

#include "host/core/Exception.hpp"
#include "host/db/PostgresDatabase.hpp"
#include "host/db/SqliteDatabase.hpp"

#include <atomic>
#include <unistd.h>

namespace host::test {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ServerUri(const std::string& database) {
    return "postgresql://postgres@/" + database + "?host=" + Environment("MEDIDATA_TEST_POSTGRES_HOST") +
           "&port=" + Environment("MEDIDATA_TEST_POSTGRES_PORT");
}

std::string NewServerDatabaseName() {
    static std::atomic<int> counter{0};
    return "host_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

} // namespace

bool TTestHostDatabase::Available(db::TDbBackend backend) {
    if (backend == db::TDbBackend::SQLite || !Environment("MEDIDATA_TEST_POSTGRES_HOST").empty()) {
        return true;
    }
    if (!Environment("CI").empty()) {
        throw Exception("CI runs without the PostgreSQL cluster: scripts/test must start it");
    }
    return false;
}

TTestHostDatabase::TTestHostDatabase(db::TDbBackend backend) : FBackend(backend) {
    if (backend == db::TDbBackend::SQLite) {
        FLocation = FDirectory.File("host.db");
        return;
    }
    FServerDatabase = NewServerDatabaseName();
    db::TPostgresDatabase(ServerUri("postgres")).Execute("CREATE DATABASE " + FServerDatabase);
    FLocation = ServerUri(FServerDatabase);
}

TTestHostDatabase::~TTestHostDatabase() {
    if (FBackend == db::TDbBackend::PostgreSQL) {
        try {
            db::TPostgresDatabase(ServerUri("postgres"))
                .Execute("DROP DATABASE IF EXISTS " + FServerDatabase + " WITH (FORCE)");
        } catch (const Exception&) {
            // The cluster is thrown away after the run; a database left behind harms nothing.
        }
    }
}

std::unique_ptr<db::TDatabase> TTestHostDatabase::OpenRaw() const {
    if (FBackend == db::TDbBackend::SQLite) {
        return std::make_unique<db::TSqliteDatabase>(FLocation);
    }
    return std::make_unique<db::TPostgresDatabase>(FLocation);
}

std::string BackendName(const testing::TestParamInfo<db::TDbBackend>& info) {
    return info.param == db::TDbBackend::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace host::test
