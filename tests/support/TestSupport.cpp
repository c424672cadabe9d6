/*
 * Provides test scaffolding for databases, shell commands and files. TTestHostDatabase gives each
 * test a fresh SQLite file in its own temporary directory, or a fresh PostgreSQL database. That
 * database is created through the cluster's "postgres" administration database, on either the
 * shared cluster named by the environment or a TTestCluster that the cluster script starts in a
 * folder of its own. The destructor drops the database again through the same administration URI.
 * RunCommand and ShellQuote are also used by TTestCluster to drive that script.
 */
#include "TestSupport.hpp"

#include "host/core/Exception.hpp"
#include "host/db/PostgresDatabase.hpp"
#include "host/db/SqliteDatabase.hpp"

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace host::test {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so ServerUri then names an empty host and port.
    return value ? value : "";
}

std::string ServerUri(const std::string& database) {
    return "postgresql://postgres@/" + database + "?host=" + Environment("MEDIDATA_TEST_POSTGRES_HOST") +
           "&port=" + Environment("MEDIDATA_TEST_POSTGRES_PORT");
}

std::string NewServerDatabaseName() {
    static std::atomic<int> counter{0};
    // The process id plus a counter keeps names unique across parallel test programs and within
    // one, e.g. "host_test_4242_0" and then "host_test_4242_1". Only letters, digits and
    // underscores occur, so the name goes into SQL unquoted.
    return "host_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

} // namespace

bool TTestHostDatabase::Available(db::TDbBackend backend) {
    if (backend == db::TDbBackend::SQLite || !Environment("MEDIDATA_TEST_POSTGRES_HOST").empty()) {
        return true;
    }
    // Under CI a missing cluster throws instead of returning false, so PostgreSQL tests fail
    // rather than being silently skipped.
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
    FServerAdministration = ServerUri("postgres");
    // The temporary connection to the administration database lasts only for this statement.
    db::TPostgresDatabase(FServerAdministration).Execute("CREATE DATABASE " + FServerDatabase);
    FLocation = ServerUri(FServerDatabase);
}

TTestHostDatabase::TTestHostDatabase(const TTestCluster& cluster) : FBackend(db::TDbBackend::PostgreSQL) {
    FServerDatabase = NewServerDatabaseName();
    FServerAdministration = cluster.Uri("postgres");
    db::TPostgresDatabase(FServerAdministration).Execute("CREATE DATABASE " + FServerDatabase);
    FLocation = cluster.Uri(FServerDatabase);
}

TTestCluster::TTestCluster() {
    std::string folder = "/tmp/medidata-cluster-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the writable buffer of the string
    // is passed.
    if (mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for a test cluster");
    }
    FFolder = folder;
    const TCommandRun started =
        RunCommand(ShellQuote(MEDIDATA_POSTGRES_CLUSTER_SCRIPT) + " start " + ShellQuote(FFolder));
    if (started.ExitCode != 0) {
        throw std::runtime_error("cannot start a test cluster: " + started.Err);
    }
    // The script prints the port on its first line; with no newline, the whole output is taken.
    FPort = started.Out.substr(0, started.Out.find('\n'));
}

TTestCluster::~TTestCluster() {
    RunCommand(ShellQuote(MEDIDATA_POSTGRES_CLUSTER_SCRIPT) + " stop " + ShellQuote(FFolder));
}

std::string TTestCluster::Uri(const std::string& database) const {
    // The cluster folder serves as the socket directory given as host.
    return "postgresql://postgres@/" + database + "?host=" + FFolder + "&port=" + FPort;
}

void TTestCluster::Restart() const {
    const TCommandRun restarted =
        RunCommand(ShellQuote(MEDIDATA_POSTGRES_CLUSTER_SCRIPT) + " restart " + ShellQuote(FFolder));
    if (restarted.ExitCode != 0) {
        throw std::runtime_error("cannot restart the test cluster: " + restarted.Err);
    }
}

TTestHostDatabase::~TTestHostDatabase() {
    if (FBackend == db::TDbBackend::PostgreSQL) {
        try {
            // FORCE ends connections a test left open, which would otherwise block the drop.
            db::TPostgresDatabase(FServerAdministration)
                .Execute("DROP DATABASE IF EXISTS " + FServerDatabase + " WITH (FORCE)");
        } catch (const Exception&) {
            // The cluster is thrown away after the run; a database left behind harms nothing.
        }
    }
}

std::unique_ptr<db::TDatabase> TTestHostDatabase::OpenRaw() const {
    // Opens the back end's class directly instead of going through OpenHostDatabase.
    if (FBackend == db::TDbBackend::SQLite) {
        return std::make_unique<db::TSqliteDatabase>(FLocation);
    }
    return std::make_unique<db::TPostgresDatabase>(FLocation);
}

std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output << text;
    if (!output.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ShellQuote(const std::string& argument) {
    std::string quoted = "'";
    for (const char character : argument) {
        // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return quoted + "'";
}

TCommandRun RunCommand(const std::string& commandLine) {
    const TTempDir directory;
    const std::string out = directory.File("out");
    const std::string err = directory.File("err");
    const int status =
        std::system(("{ " + commandLine + "; } >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
    // -1 when the shell did not exit normally, e.g. when a signal killed it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadTextFile(out), ReadTextFile(err)};
}

std::string BackendName(const testing::TestParamInfo<db::TDbBackend>& info) {
    // Gives gtest a plain word as the name suffix of each parameter.
    return info.param == db::TDbBackend::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace host::test
