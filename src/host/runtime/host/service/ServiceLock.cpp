#include "host/service/ServiceLock.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

std::string LockFilePath(const std::string& location) {
    return location + ".service.lock";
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

} // namespace

TServiceLock::~TServiceLock() = default;

std::unique_ptr<TServiceLock> TServiceLock::TryAcquire(const std::shared_ptr<db::TDatabase>& database,
                                                       const std::string& location) {
    if (database->Backend() == db::TDbBackend::PostgreSQL) {
        return TryAdvisoryLock(*database) ? std::make_unique<TAdvisoryServiceLock>(database) : nullptr;
    }
    const int descriptor = OpenLockFile(LockFilePath(location));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<TFileServiceLock>(descriptor);
}

bool ServiceIsRunning(db::TDatabase& database, const std::string& location) {
    if (database.Backend() == db::TDbBackend::PostgreSQL) {
        return db::AsInt64(database.Query(HeldByAnyoneQuery, KeyHalves()).at(0).at(0)) > 0;
    }
    const int descriptor = ::open(LockFilePath(location).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

} // namespace host
