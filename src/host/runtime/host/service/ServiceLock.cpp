#include "host/service/ServiceLock.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

constexpr std::int64_t ServiceLockKey = 0x4D44536572766963; // "MDServic"

// The advisory lock as pg_locks shows a 64-bit key: its upper half as classid, its lower half as objid.
constexpr const char* HeldByUsQuery =
    "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND pid = pg_backend_pid() "
    "AND classid = ? AND objid = ? AND objsubid = 1";
constexpr const char* HeldByAnyoneQuery =
    "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
    "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
    "AND classid = ? AND objid = ? AND objsubid = 1";

std::vector<db::TDbValue> KeyHalves() {
    return {static_cast<std::int64_t>(static_cast<std::uint64_t>(ServiceLockKey) >> 32),
            static_cast<std::int64_t>(static_cast<std::uint64_t>(ServiceLockKey) & 0xFFFFFFFFu)};
}

bool TryAdvisoryLock(db::TDatabase& database) {
    return db::AsInt64(
               database.Query("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END", {ServiceLockKey})
                   .at(0)
                   .at(0)) == 1;
}

class TAdvisoryServiceLock : public TServiceLock {
public:
    explicit TAdvisoryServiceLock(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}
    ~TAdvisoryServiceLock() override {
        try {
            FDatabase->Execute("SELECT pg_advisory_unlock(?)", {ServiceLockKey});
        } catch (const std::exception&) {
            // The connection is gone, and the server freed the lock with it.
        }
    }
    bool StillHeld() override {
        return db::AsInt64(FDatabase->Query(HeldByUsQuery, KeyHalves()).at(0).at(0)) > 0;
    }

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

// The lock belongs to the database file itself: it lies beside the file's real path, so that every path to
// it (a link, "./a.db", another spelling) names one lock.
std::string LockFilePath(const std::string& location) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(location, error);
    return (error ? location : real.string()) + ".service.lock";
}

// Where the active service's lock file is recorded in the database itself, for a service that reaches the
// same file by a path whose real path differs (a hard link, the share mounted at a second place).
constexpr const char* RecordedLockName = "service_lock_file";

struct stat IdentityOfDescriptor(int descriptor) {
    struct stat status {};
    ::fstat(descriptor, &status);
    return status;
}

// Whether another process holds the lock file at `path`: a file that is not there, or cannot be opened, is
// held by nobody that could be reached.
bool HeldByAnother(const std::string& path, const struct stat& ours) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const struct stat theirs = IdentityOfDescriptor(descriptor);
    const bool held = !(theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) &&
                      ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

int OpenLockFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw Exception("The service's lock file " + path + " cannot be opened: " + std::strerror(errno));
    }
    return descriptor;
}

class TFileServiceLock : public TServiceLock {
public:
    explicit TFileServiceLock(int descriptor) : FDescriptor(descriptor) {}
    ~TFileServiceLock() override { ::close(FDescriptor); }
    bool StillHeld() override { return true; }

private:
    int FDescriptor;
};

// Takes the lock file beside the database's real path; then, in one transaction with the database's record of
// the active service's lock file, makes sure no service holds the database through another path.
std::unique_ptr<TServiceLock> TryFileLock(db::TDatabase& database, const std::string& location) {
    const std::string path = LockFilePath(location);
    const int descriptor = OpenLockFile(path);
    auto lock = std::make_unique<TFileServiceLock>(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        return nullptr;
    }
    const struct stat ours = IdentityOfDescriptor(descriptor);
    bool another = false;
    database.InTransaction([&] {
        const db::TDbRows recorded = database.Query("SELECT value FROM host_service_state WHERE name = ?",
                                                    {std::string(RecordedLockName)});
        const std::string other = recorded.empty() ? std::string() : db::AsText(recorded[0][0]);
        another = !other.empty() && other != path && HeldByAnother(other, ours);
        if (!another) {
            database.Execute("INSERT INTO host_service_state (name, value) VALUES (?, ?) "
                             "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                             {std::string(RecordedLockName), path});
        }
    });
    return another ? nullptr : std::move(lock);
}

bool FileLockIsHeld(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

} // namespace

TServiceLock::~TServiceLock() = default;

std::unique_ptr<TServiceLock> TServiceLock::TryAcquire(const std::shared_ptr<db::TDatabase>& database,
                                                       const std::string& location) {
    if (database->Backend() == db::TDbBackend::PostgreSQL) {
        return TryAdvisoryLock(*database) ? std::make_unique<TAdvisoryServiceLock>(database) : nullptr;
    }
    return TryFileLock(*database, location);
}

bool ServiceIsRunning(db::TDatabase& database, const std::string& location) {
    if (database.Backend() == db::TDbBackend::PostgreSQL) {
        return db::AsInt64(database.Query(HeldByAnyoneQuery, KeyHalves()).at(0).at(0)) > 0;
    }
    if (FileLockIsHeld(LockFilePath(location))) {
        return true;
    }
    const db::TDbRows recorded = database.Query("SELECT value FROM host_service_state WHERE name = ?",
                                                {std::string(RecordedLockName)});
    return !recorded.empty() && FileLockIsHeld(db::AsText(recorded[0][0]));
}

} // namespace host
