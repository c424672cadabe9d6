/*
 * Keeps one blocking HTTP client connection, plain TCP or TLS, built on Asio asynchronous
 * operations that are driven to completion by running the connection's own io_context each time.
 * Connect resolves and connects. For TLS it wraps the TCP stream, with a context from a small
 * shared cache, and performs a verified handshake. Write, WriteStream, ReadHeader and ReadBody
 * then use whichever stream is present, each through Run, which sets the deadline on the
 * underlying tcp_stream and turns any error into host::Exception after closing the connection.
 * FBuffer keeps bytes read past one read for the next, so only Connect clears it.
 */
#include "host/net/Connection.hpp"

#include "host/core/Exception.hpp"
#include "host/util/FileUtils.hpp"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <vector>

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

namespace {

// WriteStream sends its source in pieces of this size, each under its own timeout.
constexpr std::size_t WriteChunkSize = 64 * 1024;

// Deleters let unique_ptr release each OpenSSL object with its matching call; the two stack
// deleters free the contained elements as well.
struct TPkcs12Free {
    void operator()(PKCS12* value) const { PKCS12_free(value); }
};
struct TKeyFree {
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
};
struct TX509Free {
    void operator()(X509* value) const { X509_free(value); }
};
struct TX509StackFree {
    void operator()(STACK_OF(X509) * value) const { sk_X509_pop_free(value, X509_free); }
};
struct TSafesFree {
    void operator()(STACK_OF(PKCS7) * value) const { sk_PKCS7_pop_free(value, PKCS7_free); }
};

// Loads certificate, key and chain from a PKCS#12 file, telling a damaged file from a wrong password.
void UseClientCertificate(SSL_CTX* context, const std::string& path, const std::string& bytes,
                          const std::string& password) {
    // d2i_PKCS12 advances the pointer it is given, hence a copy of the data pointer.
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<PKCS12, TPkcs12Free> pkcs12(
        d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    const std::string damaged =
        "The client certificate file " + path + " is damaged or is no PKCS#12 (.pfx) file";
    // Unpacking the safes checks the structure before any password is tried, so a broken file is
    // not reported as a wrong password; the unpacked stack is freed at once.
    if (!pkcs12 || !std::unique_ptr<STACK_OF(PKCS7), TSafesFree>(PKCS12_unpack_authsafes(pkcs12.get()))) {
        throw Exception(damaged);
    }
    const char* secret = password.c_str();
    // An empty password is tried both as an empty string and as a null password, since OpenSSL
    // treats the two differently and a file may be protected either way.
    if (!PKCS12_verify_mac(pkcs12.get(), secret, static_cast<int>(password.size())) &&
        !(password.empty() && PKCS12_verify_mac(pkcs12.get(), nullptr, 0))) {
        throw Exception("The certificate password does not open the client certificate file " + path +
                        "; check the setting CertPassword");
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    if (!PKCS12_parse(pkcs12.get(), secret, &rawKey, &rawCertificate, &rawChain)) {
        throw Exception(damaged);
    }
    std::unique_ptr<EVP_PKEY, TKeyFree> key(rawKey);
    std::unique_ptr<X509, TX509Free> certificate(rawCertificate);
    std::unique_ptr<STACK_OF(X509), TX509StackFree> chain(rawChain);
    // SSL_CTX_check_private_key confirms that the key belongs to the certificate; a mismatch
    // counts as no usable pair.
    if (!key || !certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
        throw Exception("The client certificate file " + path + " holds no usable certificate with its key");
    }
    // add1 takes its own reference to each certificate, so the stack and its elements can be freed
    // when chain goes out of scope; with no chain nothing is added.
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
        SSL_CTX_add1_chain_cert(context, sk_X509_value(chain.get(), i));
    }
}

// A client context with SSLv2 through TLS 1.1 switched off, trusting the system's CA store plus
// any certificates in TrustedCertificates, and requiring the server's certificate to verify.
std::shared_ptr<ssl::context> MakeTlsContext(const TTlsOptions& tls, const std::string& pfx) {
    auto shared = std::make_shared<ssl::context>(ssl::context::tls_client);
    ssl::context& context = *shared;
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    context.set_default_verify_paths();
    if (!tls.TrustedCertificates.empty()) {
        boost::system::error_code error;
        context.add_certificate_authority(asio::buffer(tls.TrustedCertificates), error);
        if (error) {
            throw Exception("The trusted CA certificates of the host cannot be read: " + error.message());
        }
    }
    context.set_verify_mode(ssl::verify_peer);
    if (!tls.CertFile.empty()) {
        UseClientCertificate(context.native_handle(), tls.CertFile, pfx, tls.CertPassword);
    }
    return shared;
}

// The raw digest bytes, not hex; it serves only as a fixed-length part of the cache key.
std::string Sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Opening a PKCS#12 file (its key derivation) and loading the system's CA store take milliseconds, far more
// than a handshake: contexts for the same certificate bytes, password and trusted CAs are made once and
// shared. A context that cannot be made is not kept, so a wrong password is reported every time.
std::shared_ptr<ssl::context> SharedTlsContext(const TTlsOptions& tls) {
    constexpr std::size_t CacheSize = 8;
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::shared_ptr<ssl::context>>> cache;

    // The file's bytes, not its path, enter the key, so a certificate file replaced at the same
    // path gets a new context.
    const std::string pfx = tls.CertFile.empty()
                                ? std::string()
                                : StringOf(ReadFileBytes(tls.CertFile, "the client certificate file"));
    // Hashing gives each part a fixed length, so no two settings can yield the same key by
    // shifting bytes between fields. The final sign separates "no certificate" from an empty
    // certificate file, both of which give an empty pfx.
    const std::string key = Sha256(pfx) + Sha256(tls.CertPassword) + Sha256(tls.TrustedCertificates) +
                            (tls.CertFile.empty() ? "-" : "+");
    // Taken after the file read; MakeTlsContext runs under it, so two threads needing the same new
    // context don't both build it.
    std::lock_guard guard(lock);
    const auto found =
        std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    // A hit moves its entry to the back, so the front is always the least recently used and goes
    // first: a ninth distinct key drops the entry unused longest.
    if (found != cache.end()) {
        auto context = found->second;
        cache.erase(found);
        cache.emplace_back(key, context);
        return context;
    }
    auto context = MakeTlsContext(tls, pfx);
    if (cache.size() >= CacheSize) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(key, context);
    return context;
}

// Server name for SNI, and the name or address the server's certificate must carry.
void ExpectServer(SSL* connection, const std::string& host) {
    // An address is matched against the certificate's IP entries and sent without SNI, since SNI
    // carries host names only. Any other host is sent as SNI and matched as a DNS name, with
    // wildcards allowed only for whole labels.
    X509_VERIFY_PARAM* parameters = SSL_get0_param(connection);
    boost::system::error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
        X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
        return;
    }
    SSL_set_tlsext_host_name(connection, host.c_str());
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
}

} // namespace

TConnection::TConnection() = default;

TConnection::~TConnection() {
    Disconnect();
}

// The tcp_stream beneath TLS, or the plain one; it carries the timer and the socket, and exists
// only while one of the two streams does.
beast::tcp_stream& TConnection::Lowest() {
    return FTls ? FTls->next_layer() : *FPlain;
}

// Starts an operation whose handler only records the error, then runs the io_context until no work
// is left, which makes the call blocking. restart is needed because run leaves the context stopped
// once it ran out of work. The expiry on the lowest layer makes beast end a slow operation with
// beast::error::timeout.
template <typename Operation>
void TConnection::Run(Operation&& operation, std::chrono::milliseconds timeout, const char* what) {
    boost::system::error_code error;
    Lowest().expires_after(timeout);
    operation([&error](const boost::system::error_code& result, auto&&...) { error = result; });
    FContext.restart();
    FContext.run();
    if (error) {
        Fail(error, what, timeout);
    }
}

// Picks one of three messages: timeout, peer closed (any listed end-of-stream, truncation or reset
// code), or anything else with its system text. Example: a 5000 ms timeout while reading gives "No
// answer from srv:443 within 5000 ms while reading the answer of". Closes before throwing, so a
// new Connect is needed afterwards.
void TConnection::Fail(const boost::system::error_code& error, const char* what,
                       std::chrono::milliseconds timeout) {
    std::string message;
    if (error == beast::error::timeout) {
        message =
            "No answer from " + FPeer + " within " + std::to_string(timeout.count()) + " ms while " + what;
    } else if (error == asio::error::eof || error == http::error::end_of_stream ||
               error == http::error::partial_message || error == ssl::error::stream_truncated ||
               error == asio::error::connection_reset) {
        message = FPeer + " closed the connection while " + what;
    } else {
        message = std::string("Failed ") + what + " " + FPeer + ": " + error.message();
    }
    Disconnect();
    throw Exception(message);
}

void TConnection::Connect(const std::string& host, std::uint16_t port, bool useTls, const TTlsOptions& tls,
                          std::chrono::milliseconds timeout) {
    // Any old connection is closed and leftover buffered bytes dropped, as they belong to the
    // previous peer.
    Disconnect();
    FBuffer.clear();
    FPeer = host + ":" + std::to_string(port);
    if (useTls) {
        // Taken before resolving, so an unreadable certificate or wrong password fails before any
        // network traffic.
        FTlsContext = SharedTlsContext(tls);
    }

    asio::ip::tcp::resolver resolver(FContext);
    boost::system::error_code error;
    asio::ip::tcp::resolver::results_type endpoints;
    resolver.async_resolve(host, std::to_string(port),
                           [&](const boost::system::error_code& result, auto found) {
                               error = result;
                               endpoints = std::move(found);
                           });
    FContext.restart();
    // run_for returns 0 when no handler ran in time; the resolve is then cancelled and run once
    // more, so its handler completes while error and endpoints are still in scope.
    if (FContext.run_for(timeout) == 0) {
        resolver.cancel();
        FContext.run();
        throw Exception("Looking up the server " + host + " took longer than " +
                        std::to_string(timeout.count()) + " ms");
    }
    if (error) {
        throw Exception("Cannot find the server " + host + ": " + error.message());
    }

    // A fresh tcp_stream each time; async_connect tries the resolved endpoints in turn until one
    // accepts.
    FPlain.emplace(FContext);
    Run([&](auto handler) { FPlain->async_connect(endpoints, handler); }, timeout, "connecting to");
    // A request leaves in a few writes (head, then body); none of them should wait for an acknowledgement.
    boost::system::error_code noDelay;
    // A failure to set the option is ignored; the connection works without it.
    FPlain->socket().set_option(asio::ip::tcp::no_delay(true), noDelay);
    if (!useTls) {
        return;
    }
    // The connected stream moves into the TLS layer; emptying FPlain switches Lowest and the read
    // and write paths over to TLS.
    FTls.emplace(std::move(*FPlain), *FTlsContext);
    FPlain.reset();
    ExpectServer(FTls->native_handle(), host);
    // Run by hand instead of through Run, so that a failure can be checked for a certificate
    // problem before Fail closes the connection.
    Lowest().expires_after(timeout);
    FTls->async_handshake(ssl::stream_base::client,
                          [&error](const boost::system::error_code& result) { error = result; });
    FContext.restart();
    FContext.run();
    if (!error) {
        return;
    }
    // The handshake's own error says little when the server's certificate was the problem.
    const long verification = SSL_get_verify_result(FTls->native_handle());
    // The verify result names why verification failed, such as an unknown issuer or an expired
    // certificate. Only when it is not OK is that message thrown; otherwise the handshake error
    // goes through Fail.
    if (verification != X509_V_OK) {
        Disconnect();
        throw Exception("The certificate of the server " + FPeer +
                        " cannot be trusted: " + X509_verify_cert_error_string(verification) +
                        ". If the server uses a private CA, import it with 'medidata-host cert trust FILE'");
    }
    Fail(error, "shaking hands (TLS) with", timeout);
}

// Can be called repeatedly: errors from shutdown and close are discarded, and resetting optionals
// that are already empty does nothing.
void TConnection::Disconnect() noexcept {
    if (Connected()) {
        boost::system::error_code ignored;
        Lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        Lowest().socket().close(ignored);
    }
    FTls.reset();
    FPlain.reset();
}

void TConnection::Write(std::string_view bytes, std::chrono::milliseconds timeout) {
    Run(
        [&](auto handler) {
            if (FTls) {
                asio::async_write(*FTls, asio::buffer(bytes.data(), bytes.size()), handler);
            } else {
                asio::async_write(*FPlain, asio::buffer(bytes.data(), bytes.size()), handler);
            }
        },
        timeout, "sending to");
}

// Sends until the source's Read returns 0; each chunk gets the full timeout, so a large body may
// take longer than one timeout in total.
void TConnection::WriteStream(TStream& source, std::chrono::milliseconds timeout) {
    std::string chunk(WriteChunkSize, '\0');
    for (;;) {
        const std::size_t got = source.Read(chunk.data(), chunk.size());
        if (got == 0) {
            return;
        }
        Write(std::string_view(chunk.data(), got), timeout);
    }
}

// FBuffer may keep bytes past the header; ReadBody, given the same parser, continues from them.
void TConnection::ReadHeader(TResponseParser& parser, std::chrono::milliseconds timeout) {
    Run(
        [&](auto handler) {
            if (FTls) {
                http::async_read_header(*FTls, FBuffer, parser, handler);
            } else {
                http::async_read_header(*FPlain, FBuffer, parser, handler);
            }
        },
        timeout, "waiting for the answer of");
}

void TConnection::ReadBody(TResponseParser& parser, std::chrono::milliseconds timeout) {
    Run(
        [&](auto handler) {
            if (FTls) {
                http::async_read(*FTls, FBuffer, parser, handler);
            } else {
                http::async_read(*FPlain, FBuffer, parser, handler);
            }
        },
        timeout, "reading the answer of");
}

} // namespace host
