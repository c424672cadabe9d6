#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"
#include "host/core/Stream.hpp"
#include "host/net/HTTPMessages.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum TIdHTTPProtocolVersion : std::uint8_t { pv1_0 = 0, pv1_1 = 1 };

// What to do after a response was evaluated.
enum class TIdHTTPWhatsNext {
    wnJustExit,    // the final response was handled
    wnGoToURL,     // the server points elsewhere (a redirect with a Location)
    wnReadAndGo,   // the body was read; the request could go out again
    wnAuthRequest, // the server wants (other) credentials
    wnDontKnow,    // an answer the client cannot handle
};

// The parts of a request URL.
struct HOST_API TIdURI {
    std::string Protocol; // "https", "http"
    std::string Host;
    std::string Port;     // as written in the URL; empty when the URL names none
    std::string Path;     // from the first "/" up to and including the last "/"
    std::string Document; // after the last "/"
    std::string Params;   // the query, without "?"

    std::string FullURI() const;
};

// Splits an absolute http or https URL into its parts; raises host::Exception for anything else.
HOST_API TIdURI ParseRequestURL(const std::string& url);
// The port a URL means: its own, else 443 for https and 80 for http (schemes compared without case), else
// `current`; 0 for a port that is no number from 1 to 65535.
HOST_API std::uint16_t PortOf(const TIdURI& url, std::uint16_t current);
// The Host header's value for a URL: the host, an IPv6 address in brackets, and the port when it is not the
// scheme's default.
HOST_API std::string HostHeaderValue(const TIdURI& url);

// An HTTP/1.1 client over TCP, with TLS for https URLs: server certificate and host name verified against the
// system's trust store and the host's additional CA certificates, and a client certificate from PKCS#12 bytes
// or a PKCS#12 file when one is set.
//
// Error statuses are not raised here: the caller sees the status line, the headers and the body (the MediData
// Box explains its refusals in the body). Interim answers (1xx) before the final one are skipped; a 101 is
// not expected, as no upgrade is asked for, and raises. Redirects are not followed and no request is repeated
// with other credentials; basic credentials go out with the first request when switched on. Each request uses
// a connection of its own, and its head says so ("Connection: close").
//
// Failures raise host::Exception naming the server and what failed, and tell the caller whether the server
// may have the request:
// - before the request's last part began to leave (the body's first byte; the head for a request without
//   body) nothing the server could act on reached it: resolving, connecting, TLS, sending the head. Such a
//   failure is a plain host::Exception, and the request may be sent again.
// - from then on until the final answer's status line and headers are read, a failure (the connection
//   dropped, reset or silent while the body went out or while waiting for the answer) raises
//   host::EAnswerLost: the server may have carried the request out.
// - once the final status line and headers are read, the status is the server's answer: a body cut off after
//   them is no failure but Response.BodyComplete false, with the part that came in the content stream. A body
//   longer than MaxResponseSize raises host::Exception.
// ReadTimeout is an idle time-out: a step fails only when no byte moved for that long.
class HOST_API TIdSSLHTTP : public TComponent {
public:
    explicit TIdSSLHTTP(TComponent* AOwner);
    ~TIdSSLHTTP() override;

    TIdHTTPRequest Request;
    TIdHTTPResponse Response;
    TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
    int ReadTimeout = 60000;    // milliseconds without a byte moving while sending or reading
    int ConnectTimeout = 60000; // milliseconds for each of looking up, connecting and the TLS handshake
    // The client certificate: a PKCS#12 file holds certificate and key, so both name the same file. CertData,
    // the file's bytes, wins over CertFile and keeps the certificate off the disk.
    std::string CertFile;
    std::string KeyFile;
    TBytes CertData;
    std::string CertPassword;
    int RedirectCount = 0;
    int AuthRetries = 0;
    int AuthProxyRetries = 0;
    int MaxHeaderLines = 255;
    std::size_t MaxResponseSize = 64 * 1024 * 1024;

    // The parsed URL of the last request.
    const TIdURI& URL() const noexcept { return FURL; }

    std::string Get(const std::string& url);
    void Get(const std::string& url, TStream& content);
    std::string Put(const std::string& url, TStream& source);
    // Posts a body whose content type the caller set on the request (a multipart form sets its own).
    std::string Post(const std::string& url, TStream& source);

    // Sends the request and fills Response; the body goes to `responseContent` when given. `ignoreReplies`
    // names statuses the caller expects; as no status raises here, it changes nothing in this client.
    virtual void DoRequest(const std::string& method, const std::string& url, TStream* source,
                           TStream* responseContent, const std::vector<std::int16_t>& ignoreReplies);

protected:
    // Whether the head asks the server to accept it before the body comes.
    enum class TExpectation { None, Continue };

    // The connection of one request, open while it lives: made to URL() when it is made, closed on every way
    // out. A client never keeps a connection for another request.
    class TRequestConnection {
    public:
        explicit TRequestConnection(TIdSSLHTTP& client);
        ~TRequestConnection();
        TRequestConnection(const TRequestConnection&) = delete;
        TRequestConnection& operator=(const TRequestConnection&) = delete;

    private:
        TIdSSLHTTP& FClient;
    };

    // The steps of a request, for a client that runs them in an order of its own. A request starts (its
    // properties set, its header lines assembled, the response reset), opens its connection, sends its head,
    // then its body and reads the final answer's header, and ends with ProcessResponse.
    //
    // Starts a request without sending anything: raises host::Exception for a method that is no HTTP token, a
    // URL that is no absolute http or https URL and header values that would break a line. `source` with a
    // size of 0 counts as no body.
    void StartRequest(const std::string& method, const std::string& url, TStream* source,
                      TStream* responseContent);
    void ConnectTo(const std::string& host, std::uint16_t port);
    void Disconnect() noexcept;
    std::chrono::milliseconds ReadTimeoutMs() const { return std::chrono::milliseconds(ReadTimeout); }
    // An interim answer that another answer follows: 1xx, except 101, which would switch protocols.
    static bool IsInterimStatus(int code) { return code >= 100 && code < 200 && code != 101; }
    // Writes the request line (path and query of URL()), Host, the request's header lines and "Connection:
    // close", and with TExpectation::Continue "Expect: 100-continue" last; the body stays for
    // SendBodyAndReadFinalHeader. Nothing of the body has left, so a failure here is no lost answer.
    void SendRequestHead(TExpectation expectation);
    // Waits at most `limit` for the server to speak after the head: true once an answer began to arrive or
    // the server ended the connection (the next read reports which); false after `limit` in silence.
    bool WaitForAnswer(std::chrono::milliseconds limit);
    // Reads the next response header (interim or final) into Response.
    void ReadResponseHeader();
    // Reads response headers until a final one (interim answers other than 101 are skipped).
    void ReadFinalResponseHeader();
    // Sends the request's body (none: the head was the whole request) and reads the final response header,
    // raising host::EAnswerLost for any failure on the way: the server may have the request from here on.
    void SendBodyAndReadFinalHeader();
    // Evaluates a response whose header was read: reads a final response's body into the content stream.
    TIdHTTPWhatsNext ProcessResponse(const std::vector<std::int16_t>& ignoreReplies);
    // Cuts the response content stream back to `position`.
    void TruncateResponseContent(std::int64_t position);
    // Raised for an answer that cannot be handled.
    [[noreturn]] void RaiseNotAcceptable();

private:
    // The connection, the request on its way out and the answer's parser: what the network library sees.
    struct TExchange;

    void ReadResponseBody();

    std::unique_ptr<TExchange> FExchange;
    TIdURI FURL;
    std::uint16_t FPort = 0;
};

} // namespace host
