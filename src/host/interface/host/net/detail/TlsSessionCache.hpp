#pragma once

#include "sslhandles/OpenSslHandles.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <string>

namespace host {

using TTlsSessionPtr = std::unique_ptr<SSL_SESSION, sslhandles::TOpenSslFree<SSL_SESSION_free>>;

// The TLS sessions servers handed to the connections of one client context, for the next connection to the
// same server to resume: a resumed handshake skips the certificates, their verification and the signatures,
// most of what a new connection costs. A context stands for one client certificate and one set of trusted
// CAs, so a session never goes out with another certificate; within the context sessions are kept per server
// ("host:port" as the caller names it), so none goes to another server name. Safe to use from any thread.
class TTlsSessionCache {
public:
    // From now on the sessions that connections of `context` receive are kept here; the cache must outlive
    // the context's connections.
    explicit TTlsSessionCache(SSL_CTX* context);
    TTlsSessionCache(const TTlsSessionCache&) = delete;
    TTlsSessionCache& operator=(const TTlsSessionCache&) = delete;

    // Names `server` on a connection about to shake hands, so that the sessions it receives are kept for that
    // server, and offers it the session kept for it, if any. True when a session was offered.
    bool Offer(SSL* connection, const std::string& server);
    // Drops the session kept for `server`, after a handshake that offered one failed.
    void Forget(const std::string& server);

private:
    static int OnNewSession(SSL* connection, SSL_SESSION* session);
    TTlsSessionPtr Take(const std::string& server);

    std::mutex FLock;
    std::map<std::string, TTlsSessionPtr> FSessions;
};

} // namespace host
