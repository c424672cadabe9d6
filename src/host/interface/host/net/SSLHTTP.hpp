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

// What became of a request: whether the server answered it, and when; whether any of the body left; how much.
// A caller that must not do twice what the server may have done (an upload) decides by this alone.
struct HOST_API TExchangeOutcome {
    enum TEnd {
        // It failed before anything the server could act on left (resolving, connecting, TLS, the head).
        NotSent,
        // The whole request went out and the final answer came.
        Answered,
        // The server gave its final answer to the head before any of the body left: it did not take the body.
        AnsweredBeforeBody,
        // The request, or part of its body, went out and no final answer came: the server may have it.
        AnswerLost,
    };
    TEnd End = NotSent;
    std::uint64_t BodyBytesSent = 0;
    // The server refused the head's expectation (417) before any of the body left, and the request went once
    // more without it: End and BodyBytesSent tell of that second sending, and the answer is its answer.
    bool ExpectationRefused = false;
};

class TConnectionPool;

// An HTTP/1.1 client over TCP, with TLS for https URLs: server certificate and host name verified against the
// system's trust store and the host's additional CA certificates, and a client certificate from PKCS#12 bytes
// or a PKCS#12 file when one is set.
//
// Each request is one exchange (connect, head, interim answer, body, final head, body) that ends in one
// outcome (Outcome()). Error statuses are not raised here: the caller sees the status line, the headers and
// the body (the MediData Box explains its refusals in the body). Interim answers (1xx) before the final one
// are skipped; a 101 is not expected, as no upgrade is asked for, and raises. Redirects are not followed and
// no request is repeated with other credentials; basic credentials go out with the first request when
// switched on.
//
// Connections are kept: a request that may be repeated (GET, PUT on HTTP/1.1) goes over an idle connection to
// the same server with the same client certificate and trusted CAs when there is one, and once more over a
// new connection when the kept one fails before any byte of the answer came (the server closed it while
// idle). Any other request (an upload) goes over a new connection of its own, which it closes, and goes out
// again only when the server refused its expectation before any of the body left.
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

    // Whether a request's head asks the server to accept it before the body comes ("Expect: 100-continue"),
    // and how long the server may keep silent about it before the body goes anyway. Only a request with a
    // body on HTTP/1.1 asks. A server that refuses the expectation itself (417) before the body left gets the
    // request once more without it, on a new connection, within the same call.
    struct TExpectation {
        bool Continue = false;
        std::chrono::milliseconds Wait{1000};
    };

    TIdHTTPRequest Request;
    TIdHTTPResponse Response;
    TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
    TExpectation Expectation;
    int ReadTimeout = 60000;    // milliseconds without a byte moving while sending or reading
    int ConnectTimeout = 60000; // milliseconds for each of looking up, connecting and the TLS handshake
    // The client certificate and its key, as a PKCS#12 file's bytes or its path; CertData wins and keeps the
    // certificate off the disk.
    std::string CertFile;
    TBytes CertData;
    std::string CertPassword;
    int RedirectCount = 0;
    int AuthRetries = 0;
    int AuthProxyRetries = 0;
    int MaxHeaderLines = 255;
    std::size_t MaxResponseSize = 64 * 1024 * 1024;
    // Where kept connections wait for the next request: the process's pool (none set) unless set to another,
    // which must outlive every request of this client.
    TConnectionPool* ConnectionPool = nullptr;

    // The parsed URL of the last request.
    const TIdURI& URL() const noexcept { return FURL; }
    // What became of the last request, also when it raised.
    const TExchangeOutcome& Outcome() const noexcept { return FOutcome; }
    // How the last final answer was evaluated.
    TIdHTTPWhatsNext Evaluation() const noexcept { return FEvaluation; }

    std::string Get(const std::string& url);
    void Get(const std::string& url, TStream& content);
    std::string Put(const std::string& url, TStream& source);
    // Posts a body whose content type the caller set on the request (a multipart form sets its own).
    std::string Post(const std::string& url, TStream& source);

    // Sends the request and fills Response; the body goes to `responseContent` when given. `ignoreReplies`
    // names statuses the caller expects; as no status raises here, it changes nothing in this client. An
    // answer this client cannot handle raises.
    virtual void DoRequest(const std::string& method, const std::string& url, TStream* source,
                           TStream* responseContent, const std::vector<std::int16_t>& ignoreReplies);

    // Cuts the response content stream back to `position`.
    void TruncateResponseContent(std::int64_t position);

private:
    void StartRequest(const std::string& method, const std::string& url, TStream* source,
                      TStream* responseContent);
    void Exchange();
    TIdHTTPWhatsNext Evaluate() const;

    TIdURI FURL;
    TExchangeOutcome FOutcome;
    TIdHTTPWhatsNext FEvaluation = TIdHTTPWhatsNext::wnJustExit;
};

} // namespace host
