#pragma once

#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host::test {

// A private directory for one test's files, removed with everything in it when the test ends.
class TTempDir {
public:
    TTempDir() : FPath(platform::CreatePrivateDirectory(GetTempPath(), "medidata_test_")) {}
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadTextFile(const std::filesystem::path& path);
// Writes the text as the file's whole content; raises std::runtime_error when it cannot.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);
// The argument quoted for the POSIX shell.
std::string ShellQuote(const std::string& argument);

struct TCommandRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};
// Runs a shell command line and captures what it printed on standard output and standard error.
TCommandRun RunCommand(const std::string& commandLine);

// A PostgreSQL cluster of a test's own (scripts/postgres-cluster in a folder of its own), for a test that
// restarts the server: the shared cluster of the other tests must not be disturbed.
class TTestCluster {
public:
    TTestCluster();
    ~TTestCluster();
    TTestCluster(const TTestCluster&) = delete;
    TTestCluster& operator=(const TTestCluster&) = delete;

    // A URI of the database on this cluster (as the "postgres" user, without password).
    std::string Uri(const std::string& database) const;
    // Restarts the server as an administrator or a crash would: every connection ends.
    void Restart() const;

private:
    std::string FFolder;
    std::string FPort;
};

// A fresh host database for one test: an SQLite file in its own temporary directory, or a new database on the
// PostgreSQL cluster that scripts/test starts (named by MEDIDATA_TEST_POSTGRES_HOST and _PORT), dropped again
// at the end.
class TTestHostDatabase {
public:
    explicit TTestHostDatabase(db::TDbBackend backend = db::TDbBackend::SQLite);
    // A fresh database on a cluster of the test's own.
    explicit TTestHostDatabase(const TTestCluster& cluster);
    ~TTestHostDatabase();
    TTestHostDatabase(const TTestHostDatabase&) = delete;
    TTestHostDatabase& operator=(const TTestHostDatabase&) = delete;

    // Whether the back end can be tested here; a missing cluster under CI is a failure, not a reason to skip.
    static bool Available(db::TDbBackend backend);

    const std::string& Location() const noexcept { return FLocation; }
    std::shared_ptr<db::TDatabase> Open() const { return db::OpenHostDatabase(FLocation); }
    // A connection that leaves the stored layout as it is, to look at or damage what the host wrote.
    std::unique_ptr<db::TDatabase> OpenRaw() const;

private:
    TTempDir FDirectory;
    db::TDbBackend FBackend;
    std::string FServerDatabase;
    std::string FLocation;
    // Where the database was made, to drop it again: the server of the shared cluster or of a test's own.
    std::string FServerAdministration;
};

// The tables the host's layout gained from version 6 on: dropped (with the version set back) to make a
// database of an older layout.
inline const std::vector<std::string> TablesSinceLayout6{"host_send_queue",       "host_service_state",
                                                         "host_invoice_contents", "host_outbox_refusals",
                                                         "host_alerts",           "host_alert_marks"};
// The tables of layout 9 on: dropped as well to make a database of layout 8 or older.
inline const std::vector<std::string> TablesSinceLayout9{"host_alerts", "host_alert_marks"};

// Names the back end in parameterised test names.
std::string BackendName(const testing::TestParamInfo<db::TDbBackend>& info);

// Skips a test on a back end that cannot be reached outside CI.
#define SKIP_UNLESS_AVAILABLE(backend)                                                                       \
    if (!::host::test::TTestHostDatabase::Available(backend)) {                                              \
        GTEST_SKIP() << "no PostgreSQL cluster: run the tests through scripts/test";                         \
    }

// Sets (or, with nullopt, removes) an environment variable of the test process, which the programs it starts
// inherit, and restores the earlier value when the scope ends.
class TScopedEnvironment {
public:
    TScopedEnvironment(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
        if (const char* earlier = std::getenv(FName.c_str())) {
            FEarlier = earlier;
        }
        Apply(value);
    }
    ~TScopedEnvironment() { Apply(FEarlier); }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(FName.c_str(), value->c_str(), 1);
        } else {
            unsetenv(FName.c_str());
        }
    }

    std::string FName;
    std::optional<std::string> FEarlier;
};

// Switches the process's local time zone (a POSIX TZ string, so no zone database is needed) for one scope.
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* zone) : FZone(std::in_place, "TZ", zone) { tzset(); }
    ~TScopedTimeZone() {
        FZone.reset();
        tzset();
    }
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
    std::optional<TScopedEnvironment> FZone;
};

} // namespace host::test
