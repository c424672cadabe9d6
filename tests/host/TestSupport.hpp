#pragma once

#include "host/db/Database.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace host::test {

// A private directory for one test's files, removed with everything in it when the test ends.
class TTempDir {
public:
    TTempDir() : FPath(platform::CreatePrivateDirectory(GetTempPath(), "host_tests_")) {}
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

// A host database file in its own temporary directory.
class THostDatabaseFile {
public:
    THostDatabaseFile() : FLocation(FDirectory.File("host.db")) {}

    const std::string& Location() const noexcept { return FLocation; }
    std::shared_ptr<db::TDatabase> Open() const { return db::OpenHostDatabase(FLocation); }

private:
    TTempDir FDirectory;
    std::string FLocation;
};

// Switches the process's local time zone (a POSIX TZ string, so no zone database is needed) for one scope.
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            FPrevious = previous;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TScopedTimeZone() {
        if (FPrevious) {
            setenv("TZ", FPrevious->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
    std::optional<std::string> FPrevious;
};

} // namespace host::test
