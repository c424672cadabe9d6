#include "host/net/detail/TlsSessionCache.hpp"

#include <utility>

namespace host {

namespace {

void FreeServerName(void*, void* name, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::string*>(name);
}

// Where a context keeps its cache.
int CacheIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Where a connection keeps the server it was made to; freed with the connection.
int ServerIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeServerName);
    return index;
}

} // namespace

TTlsSessionCache::TTlsSessionCache(SSL_CTX* context) {
    SSL_CTX_set_ex_data(context, CacheIndex(), this);
    // Sessions are handed over by the callback only: OpenSSL's own client cache would key them by nothing.
    // With TLS 1.3 a session arrives after the handshake, whenever the server sends its ticket, so the
    // callback is the one place to catch it.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, &TTlsSessionCache::OnNewSession);
}

bool TTlsSessionCache::Offer(SSL* connection, const std::string& server) {
    delete static_cast<std::string*>(SSL_get_ex_data(connection, ServerIndex()));
    SSL_set_ex_data(connection, ServerIndex(), new std::string(server));
    const TTlsSessionPtr session = Take(server);
    return session && SSL_set_session(connection, session.get()) == 1;
}

void TTlsSessionCache::Forget(const std::string& server) {
    const std::lock_guard guard(FLock);
    FSessions.erase(server);
}

// A TLS 1.3 ticket is for one handshake, and the server sends a new one with each; a TLS 1.2 session serves
// every connection until the server hands out another, each connection with a copy of its own (see
// OnNewSession).
TTlsSessionPtr TTlsSessionCache::Take(const std::string& server) {
    const std::lock_guard guard(FLock);
    const auto found = FSessions.find(server);
    if (found == FSessions.end()) {
        return nullptr;
    }
    if (SSL_SESSION_get_protocol_version(found->second.get()) >= TLS1_3_VERSION) {
        TTlsSessionPtr session = std::move(found->second);
        FSessions.erase(found);
        return session;
    }
    return TTlsSessionPtr(SSL_SESSION_dup(found->second.get()));
}

// The cache keeps a copy: OpenSSL marks the session of a connection closed without a TLS close_notify as not
// to be resumed, and requests here end by closing the socket once the answer is in.
int TTlsSessionCache::OnNewSession(SSL* connection, SSL_SESSION* session) {
    auto* cache =
        static_cast<TTlsSessionCache*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), CacheIndex()));
    const auto* server = static_cast<const std::string*>(SSL_get_ex_data(connection, ServerIndex()));
    if (cache == nullptr || server == nullptr || SSL_SESSION_is_resumable(session) != 1) {
        return 0;
    }
    TTlsSessionPtr copy(SSL_SESSION_dup(session));
    if (copy) {
        const std::lock_guard guard(cache->FLock);
        cache->FSessions.insert_or_assign(*server, std::move(copy));
    }
    return 0;
}

} // namespace host
