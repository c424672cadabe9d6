/*
 * Keeps idle connections by key, each with an expiry time, so later requests can reuse them;
 * Shared returns one process-wide pool. Take and Keep both lock FLock and first drop expired
 * entries, and destroying an entry closes its connection. Take gives out a connection only if it
 * is still quiet and open. Keep stores one only while it is connected and `idle` is positive.
 */
#include "host/net/detail/ConnectionPool.hpp"

#include <iterator>

namespace host {

TConnectionPool::TConnectionPool() = default;

TConnectionPool::~TConnectionPool() = default;

TConnectionPool& TConnectionPool::Shared() {
    static TConnectionPool pool;
    return pool;
}

void TConnectionPool::DropExpired(std::chrono::steady_clock::time_point now) {
    for (auto entry = FIdle.begin(); entry != FIdle.end();) {
        // erase returns the following entry, so either branch moves the loop on without skipping
        // one.
        entry = entry->second.ExpiresAt <= now ? FIdle.erase(entry) : std::next(entry);
    }
}

std::unique_ptr<TConnection> TConnectionPool::Take(const TPoolKey& key) {
    std::unique_ptr<TConnection> connection;
    {
        std::lock_guard guard(FLock);
        DropExpired(std::chrono::steady_clock::now());
        const auto found = FIdle.find(key);
        if (found == FIdle.end()) {
            return nullptr;
        }
        // The connection is moved out and erased under the lock, so no two threads can take the
        // same one; the socket check after the lock then holds up no other caller.
        connection = std::move(found->second.Connection);
        FIdle.erase(found);
    }
    // A server that closed an idle connection, or said something unasked on it, makes it unusable.
    return connection->QuietAndOpen() ? std::move(connection) : nullptr;
}

void TConnectionPool::Keep(const TPoolKey& key, std::unique_ptr<TConnection> connection,
                           std::chrono::milliseconds idle) {
    if (!connection->Connected() || idle <= std::chrono::milliseconds::zero()) {
        return;
    }
    std::lock_guard guard(FLock);
    const auto now = std::chrono::steady_clock::now();
    DropExpired(now);
    // When a key is full, one of its stored connections gives way, so with an IdlePerKey of 2 a
    // key never holds three.
    if (FIdle.count(key) >= IdlePerKey) {
        FIdle.erase(FIdle.find(key));
    }
    FIdle.emplace(key, TIdle{std::move(connection), now + idle});
}

void TConnectionPool::Clear() {
    std::lock_guard guard(FLock);
    FIdle.clear();
}

} // namespace host
