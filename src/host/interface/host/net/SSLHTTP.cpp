/*
 * Turns a method, a URL and an optional body into one HTTP exchange and judges its final answer.
 * DoRequest calls three steps in order. StartRequest checks the method, resets the state kept per
 * request and parses the URL into FURL. Exchange builds a TExchangePlan from FURL and the client's
 * settings, runs it through THttpExchange, which fills Response, and keeps its outcome. Evaluate
 * then sorts the status code. Get, Put and Post collect the body in a memory stream or a caller's
 * stream, and the free URL helpers also shape the Host header.
 */
#include "host/net/SSLHTTP.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/net/TrustStore.hpp"
#include "host/net/detail/HttpExchange.hpp"
#include "host/net/detail/TlsContext.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <optional>

namespace host {

namespace {

// Indexed by TIdHTTPProtocolVersion: pv1_0 (0) gives Beast's version 10, and pv1_1 (1) gives 11.
constexpr unsigned VersionNumbers[] = {10, 11};

std::string Lower(std::string text) {
    // Each byte goes to std::tolower as unsigned char, since a negative char value is undefined
    // for it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

bool IsToken(const std::string& text) {
    // The HTTP token characters: letters, digits and the listed punctuation. "GET" passes, "GET /"
    // fails on the space, and an empty text is never a token.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char character) {
        return std::isalnum(character) ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(character)) !=
                   std::string_view::npos;
    });
}

// 443 for https, 80 for http (schemes compared without case), else 0.
std::uint16_t DefaultPortOf(const std::string& protocol) {
    const std::string scheme = Lower(protocol);
    if (scheme == "https") {
        return 443;
    }
    return scheme == "http" ? 80 : 0;
}

std::string TargetOf(const TIdURI& url) {
    // Path "/api/", Document "list" and Params "a=1" give "/api/list?a=1", and without a query no
    // "?" is added.
    return url.Path + url.Document + (url.Params.empty() ? "" : "?" + url.Params);
}

// The request line and the header fields: Host first, then the request's own, in their order.
boost::beast::http::request_header<> HeaderOf(const TIdHTTPRequest& request, const TIdURI& url,
                                              TIdHTTPProtocolVersion version) {
    boost::beast::http::request_header<> header;
    header.method_string(request.Method);
    header.target(TargetOf(url));
    header.version(VersionNumbers[version]);
    header.insert(boost::beast::http::field::host, HostHeaderValue(url));
    for (const auto& [name, value] : request.RawHeaders) {
        // insert, unlike set, keeps a repeated name as separate fields, so each RawHeaders entry
        // goes out.
        header.insert(name, value);
    }
    return header;
}

// Repeating a request is harmless only for methods that mean the same done twice as once, and only where
// HTTP/1.1 keeps connections at all.
bool IsRepeatable(const std::string& method, TIdHTTPProtocolVersion version, bool expectContinue) {
    // POST is never repeatable, and neither is any request whose head expects 100-continue.
    return version == pv1_1 && !expectContinue &&
           (method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
            method == "OPTIONS");
}

} // namespace

std::string TIdURI::FullURI() const {
    std::string uri = Protocol + "://" + Host;
    if (!Port.empty()) {
        uri += ":" + Port;
    }
    uri += Path + Document;
    if (!Params.empty()) {
        uri += "?" + Params;
    }
    return uri;
}

TIdSSLHTTP::TIdSSLHTTP(TComponent* AOwner) : TComponent(AOwner, "IdSSLHTTP") {}

TIdSSLHTTP::~TIdSSLHTTP() = default;

void TIdSSLHTTP::StartRequest(const std::string& method, const std::string& url, TStream* source,
                              TStream* responseContent) {
    // The method is checked before any state changes, so a bad method leaves the last request's
    // state as it was. Only its first 20 characters reach the message.
    if (!IsToken(method)) {
        throw Exception("\"" + method.substr(0, 20) + "\" is no HTTP method");
    }
    // A source of size 0 counts as no body: ContentLength -1, no Source, and so no 100-continue
    // expectation later.
    const bool hasBody = source != nullptr && source->Size() > 0;
    Request.ContentLength = hasBody ? source->Size() : -1;
    Request.Source = hasBody ? source : nullptr;
    Request.URL = url;
    Request.Method = method;
    Request.AssembleHeaders();
    // A URL that fails to parse raises after Request already holds the new method and URL, while
    // FURL, the counters, Response and FOutcome still hold the last request's values.
    FURL = ParseRequestURL(url);
    RedirectCount = 0;
    AuthRetries = 0;
    AuthProxyRetries = 0;
    Response = TIdHTTPResponse();
    // Set after the reset above, which would otherwise replace it.
    Response.ContentStream = responseContent;
    FOutcome = {};
}

TIdURI ParseRequestURL(const std::string& url) {
    // parse_uri accepts only absolute URIs with a scheme, so relative references fail here.
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed) {
        throw Exception("\"" + url.substr(0, 200) + "\" is no valid URL: " + parsed.error().message());
    }
    const std::string scheme = Lower(std::string(parsed->scheme()));
    if ((scheme != "https" && scheme != "http") || parsed->encoded_host().empty()) {
        throw Exception("\"" + url.substr(0, 200) + "\" is no http or https URL with a server");
    }
    TIdURI parts;
    parts.Protocol = std::string(parsed->scheme());
    // The host address part keeps an IPv6 address without its brackets, so HostHeaderValue adds
    // them back.
    parts.Host = std::string(parsed->encoded_host_address());
    parts.Port = std::string(parsed->port());
    // An empty path becomes "/". "/api/v1/items" splits into Path "/api/v1/" and Document "items",
    // and "/" into "/" and "".
    const std::string path = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
    const auto lastSlash = path.rfind('/');
    parts.Path = path.substr(0, lastSlash + 1);
    parts.Document = path.substr(lastSlash + 1);
    parts.Params = std::string(parsed->encoded_query());
    return parts;
}

std::uint16_t PortOf(const TIdURI& url, std::uint16_t current) {
    if (!url.Port.empty()) {
        const auto number = TryStrToInt64(url.Port);
        // A written port of "0", "70000" or "abc" gives 0, and a scheme default is never used in
        // its place.
        return number && *number > 0 && *number <= 65535 ? static_cast<std::uint16_t>(*number) : 0;
    }
    const std::uint16_t standard = DefaultPortOf(url.Protocol);
    return standard != 0 ? standard : current;
}

std::string HostHeaderValue(const TIdURI& url) {
    // A colon in the host means an IPv6 address. ::1 with port 8080 gives "[::1]:8080". An
    // explicit ":443" on https matches the default and is left out.
    const std::string host = url.Host.find(':') == std::string::npos ? url.Host : "[" + url.Host + "]";
    const std::uint16_t port = PortOf(url, 0);
    return port == DefaultPortOf(url.Protocol) ? host : host + ":" + std::to_string(port);
}

void TIdSSLHTTP::Exchange() {
    // With 0 as the fallback, both an invalid written port and a scheme with no default raise
    // here, before any connection is tried.
    const std::uint16_t port = PortOf(FURL, 0);
    if (port == 0) {
        throw Exception("The URL " + FURL.FullURI() + " names no usable port");
    }
    TExchangePlan plan;
    plan.Host = FURL.Host;
    plan.Port = port;
    if (Lower(FURL.Protocol) == "https") {
        // Only https gets a TLS context. It is built from the client certificate settings and the
        // additional trusted CA text as they stand at this call.
        plan.Tls = SharedTlsContext({CertData, CertFile, CertPassword, AdditionalTrustedCertificates()});
    }
    plan.Head.Header = HeaderOf(Request, FURL, ProtocolVersion);
    // The expectation is asked only for a request with a body on HTTP/1.1, and the same flag
    // decides whether the request is repeatable.
    const bool expectContinue = Expectation.Continue && Request.Source != nullptr && ProtocolVersion == pv1_1;
    plan.Head.ExpectContinue = expectContinue;
    plan.Body = Request.Source;
    plan.ConnectTimeout = std::chrono::milliseconds(ConnectTimeout);
    plan.ReadIdle = std::chrono::milliseconds(ReadTimeout);
    plan.ContinueWait = Expectation.Wait;
    plan.Repeatable = IsRepeatable(Request.Method, ProtocolVersion, expectContinue);
    plan.MaxHeaderLines = MaxHeaderLines;
    plan.MaxResponseSize = MaxResponseSize;
    plan.Pool = ConnectionPool;
    THttpExchange exchange(std::move(plan), Response);
    try {
        exchange.Run();
    } catch (...) {
        // The outcome is kept before rethrowing, so Outcome() also describes a request that
        // raised.
        FOutcome = exchange.Outcome();
        throw;
    }
    FOutcome = exchange.Outcome();
}

// What the final answer asks for next; an interim answer that ended the exchange (101) cannot be handled.
TIdHTTPWhatsNext TIdSSLHTTP::Evaluate() const {
    const int code = Response.ResponseCode();
    // Any code below 200 counts as unhandled, such as a 101 that ended the exchange.
    if (code < 200) {
        return TIdHTTPWhatsNext::wnDontKnow;
    }
    // A 3xx without a Location header falls through and counts as handled (wnJustExit).
    if (code >= 300 && code < 400 && !Response.HeaderValue("Location").empty()) {
        return TIdHTTPWhatsNext::wnGoToURL;
    }
    if (code == 401 || code == 407) {
        return TIdHTTPWhatsNext::wnAuthRequest;
    }
    return TIdHTTPWhatsNext::wnJustExit;
}

void TIdSSLHTTP::TruncateResponseContent(std::int64_t position) {
    if (Response.ContentStream != nullptr) {
        // The position follows the size, so later writes continue at the cut.
        Response.ContentStream->SetSize(position);
        Response.ContentStream->SetPosition(position);
    }
}

void TIdSSLHTTP::DoRequest(const std::string& method, const std::string& url, TStream* source,
                           TStream* responseContent, const std::vector<std::int16_t>&) {
    StartRequest(method, url, source, responseContent);
    Exchange();
    FEvaluation = Evaluate();
    // Only wnDontKnow raises. Error statuses return normally, with the answer in Response and
    // FEvaluation.
    if (FEvaluation == TIdHTTPWhatsNext::wnDontKnow) {
        throw Exception("The server " + HostHeaderValue(FURL) +
                        " gave an answer this client cannot handle: " + Response.ResponseText);
    }
}

std::string TIdSSLHTTP::Get(const std::string& url) {
    TMemoryStream content;
    DoRequest("GET", url, nullptr, &content, {});
    // The whole body is held in memory and returned as a string.
    return StringOf(content.Bytes());
}

void TIdSSLHTTP::Get(const std::string& url, TStream& content) {
    DoRequest("GET", url, nullptr, &content, {});
}

std::string TIdSSLHTTP::Put(const std::string& url, TStream& source) {
    TMemoryStream content;
    DoRequest("PUT", url, &source, &content, {});
    return StringOf(content.Bytes());
}

std::string TIdSSLHTTP::Post(const std::string& url, TStream& source) {
    TMemoryStream content;
    DoRequest("POST", url, &source, &content, {});
    return StringOf(content.Bytes());
}

} // namespace host
