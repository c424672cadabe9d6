#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <memory>
#include <string>

namespace host {

// Makes one communication service the active one of a host database. Two services working at once would
// both take the same queued item; the second one started waits as a standby and takes over when the first
// one ends or dies.
//
// On PostgreSQL the lock is a session advisory lock of the service's own connection: the server frees it the
// moment that connection ends, also when the process is killed. On SQLite it is an exclusive lock on a file
// beside the database, which the kernel frees when the process ends.
class HOST_API TServiceLock {
public:
    virtual ~TServiceLock();
    // Whether this service still holds the lock; a service that lost it (its database connection was
    // replaced) must stop working. Raises when the database cannot be asked.
    virtual bool StillHeld() = 0;

    // The lock, or nullptr while another service holds it.
    static std::unique_ptr<TServiceLock> TryAcquire(const std::shared_ptr<db::TDatabase>& database,
                                                    const std::string& location);
};

// Whether a service holds the lock of this database now (asked without taking it).
HOST_API bool ServiceIsRunning(db::TDatabase& database, const std::string& location);

} // namespace host
