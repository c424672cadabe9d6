#pragma once

#include "host/core/Api.hpp"
#include "host/net/detail/Connection.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace host {

// Which connections may serve a request in place of another: the same server (as the request names it, host
// and port) over the same TLS client context (one client certificate, one set of trusted CAs), or both
// without TLS. A connection never goes out with another client certificate than the one it was made with.
struct TPoolKey {
    std::string Server;
    const void* TlsContext = nullptr;

    bool operator<(const TPoolKey& other) const {
        return Server != other.Server ? Server < other.Server
                                      : std::less<const void*>()(TlsContext, other.TlsContext);
    }
};

// Idle connections that finished an exchange and may serve another: taken by one request at a time, closed
// once they were idle longer than the server is likely to keep them, or when the pool goes. Safe to use from
// any thread. Exchanges use the process's pool unless their plan names another (a test that wants to start
// without kept connections, or to close its own when it ends).
class HOST_API TConnectionPool {
public:
    TConnectionPool();
    ~TConnectionPool();
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    // The process's pool.
    static TConnectionPool& Shared();

    // An idle connection for the key that the server has not closed or spoken on meanwhile; nullptr when
    // there is none.
    std::unique_ptr<TConnection> Take(const TPoolKey& key);
    // Keeps the connection for the next request with the key, for at most `idle`.
    void Keep(const TPoolKey& key, std::unique_ptr<TConnection> connection, std::chrono::milliseconds idle);
    // Closes every idle connection (for tests that count connections, and for a process that is going).
    void Clear();

    // How long a connection is kept unless the server says less: shorter than the idle time-outs that servers
    // and proxies commonly use (5 s and more), so that the server does not close it while it is handed out.
    static constexpr std::chrono::milliseconds DefaultIdleTime{4000};
    // Idle connections kept per key: one request at a time is what a provider instance makes.
    static constexpr std::size_t IdlePerKey = 2;

private:
    struct TIdle {
        std::unique_ptr<TConnection> Connection;
        std::chrono::steady_clock::time_point ExpiresAt;
    };

    void DropExpired(std::chrono::steady_clock::time_point now);

    std::mutex FLock;
    std::multimap<TPoolKey, TIdle> FIdle;
};

} // namespace host
