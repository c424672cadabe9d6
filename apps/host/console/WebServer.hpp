#pragma once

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
    // Whether it came over TLS (the session cookie is then Secure).
    bool Secure = false;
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

// An HTTP/1.1 server on threads of its own, over TLS when given a certificate: one request at a time per
// connection, bounded heads and bodies, time-outs on every read and write, a bounded number of connections.
// The handler runs on the server's threads, never on the caller's, for several connections at once: it must
// be safe to call from several threads.
class TWebServer {
public:
    // `listen` is "PORT" (loopback) or "ADDRESS:PORT" ("[::1]:PORT" for IPv6); port 0 takes a free one.
    // `certificate` is a PEM file with the certificate chain and its private key.
    TWebServer(const std::string& listen, const std::optional<std::filesystem::path>& certificate,
               TWebHandler handler);
    // Stops accepting, ends the connections and waits for the thread.
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // "http://127.0.0.1:8080/" or "https://...".
    std::string Url() const;

    static constexpr std::size_t MaxHeaderBytes = 16 * 1024;
    static constexpr std::size_t MaxBodyBytes = 2 * 1024 * 1024;
    static constexpr std::size_t MaxConnections = 64;
    // Requests answered at the same time: a slow one (a connection check waiting for the Box) leaves the
    // others free.
    static constexpr std::size_t Threads = 4;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace hostapp
