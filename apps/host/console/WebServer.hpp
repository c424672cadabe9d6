#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostapp {

// One request as the console reads it.
struct TWebRequest {
    std::string Method;
    std::string Target;
    std::string Cookie;
    std::string AcceptLanguage;
    std::string ContentType;
    std::string Body;
    // Whether it came over TLS (the console's cookies are then Secure and named "__Host-...").
    bool Secure = false;
    // The client's IP address as the connection shows it ("192.168.1.20", "::1"): whose wrong passwords
    // count together, and what the audit trail names.
    std::string ClientAddress;
    // The port the console serves on, which names its cookies over plain HTTP.
    unsigned short LocalPort = 0;
};

struct TWebResponse {
    unsigned Status = 200;
    std::string ContentType = "text/html; charset=utf-8";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
};

// A short answer in plain text, for refusals that need no page.
TWebResponse PlainText(unsigned status, const std::string& text);

using TWebHandler = std::function<TWebResponse(const TWebRequest&)>;

// What one client may hold of the server and for how long, so that no client can take it from the others:
// a client that opens connections and sends nothing, or a head a byte at a time, holds a few of its own
// connections for seconds, never the server.
struct TWebServerLimits {
    // A request's head (and, over TLS, the handshake before it) must have arrived within this, counted from
    // the moment the server waits for it; a kept connection that sends no next request is closed after it.
    std::chrono::milliseconds HeadTime{10'000};
    // The body of a request and the writing of an answer each have this long.
    std::chrono::milliseconds BodyTime{30'000};
    std::chrono::milliseconds WriteTime{30'000};
    std::size_t MaxConnections = 256;
    // A browser opens six connections to a server; a practice's terminal server may hold a few people's.
    std::size_t MaxConnectionsPerClient = 24;
};

// Whether plain HTTP may serve an address other than loopback. Browsers send a plain HTTP cookie to every
// port of a host and anyone on the network can read it, so the operator has to ask for it in words.
enum class TPlainHttp { LoopbackOnly, Anywhere };

// An HTTP/1.1 server on threads of its own, over TLS when given a certificate: one request at a time per
// connection, bounded heads and bodies, time-outs on every read and write, a bounded number of connections
// in all and per client address. The handler runs on the server's threads, never on the caller's, for several
// connections at once: it must be safe to call from several threads. Over TLS only TLS 1.2 with
// forward-secret AEAD suites and TLS 1.3 are offered, and every answer carries Strict-Transport-Security.
class TWebServer {
public:
    // `listen` is "PORT" (loopback) or "ADDRESS:PORT" ("[::1]:PORT" for IPv6); port 0 takes a free one.
    // `certificate` is a PEM file with the certificate chain and its private key; one that has expired or is
    // not valid yet is refused, as is plain HTTP beyond loopback unless `plainHttp` allows it.
    TWebServer(const std::string& listen, const std::optional<std::filesystem::path>& certificate,
               TWebHandler handler, TPlainHttp plainHttp = TPlainHttp::LoopbackOnly,
               TWebServerLimits limits = {});
    // Stops accepting, ends the connections and waits for the thread.
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // "http://127.0.0.1:8080/" or "https://...".
    std::string Url() const;

    static constexpr std::size_t MaxHeaderBytes = 16 * 1024;
    static constexpr std::size_t MaxBodyBytes = 2 * 1024 * 1024;
    // Requests answered at the same time: a slow one (a connection check waiting for the Box) leaves the
    // others free.
    static constexpr std::size_t Threads = 4;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace hostapp
