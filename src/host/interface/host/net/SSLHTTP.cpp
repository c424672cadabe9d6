#include "host/net/SSLHTTP.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/net/TrustStore.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

namespace host {

namespace http = boost::beast::http;

namespace {

constexpr const char* VersionTexts[] = {"1.0", "1.1"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

bool IsToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char character) {
        return std::isalnum(character) ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(character)) !=
                   std::string_view::npos;
    });
}

// The media type of a Content-Type value: without parameters and surrounding blanks.
std::string MediaTypeOf(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(" \t");
    const auto last = type.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

// 443 for https, 80 for http (schemes compared without case), else 0.
std::uint16_t DefaultPortOf(const std::string& protocol) {
    const std::string scheme = Lower(protocol);
    if (scheme == "https") {
        return 443;
    }
    return scheme == "http" ? 80 : 0;
}

// Closes the connection on every way out of a request: a session never keeps one open.
class TRequestScope {
public:
    explicit TRequestScope(TConnection& connection) : FConnection(connection) {}
    ~TRequestScope() { FConnection.Disconnect(); }
    TRequestScope(const TRequestScope&) = delete;
    TRequestScope& operator=(const TRequestScope&) = delete;

private:
    TConnection& FConnection;
};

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

void TIdSSLHTTP::PrepareRequest(const std::string& url) {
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
    parts.Host = std::string(parsed->encoded_host_address());
    parts.Port = std::string(parsed->port());
    const std::string path = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
    const auto lastSlash = path.rfind('/');
    parts.Path = path.substr(0, lastSlash + 1);
    parts.Document = path.substr(lastSlash + 1);
    parts.Params = std::string(parsed->encoded_query());
    FURL = std::move(parts);
}

std::uint16_t TIdSSLHTTP::PortOf(const TIdURI& url, std::uint16_t current) {
    if (!url.Port.empty()) {
        const auto number = TryStrToInt64(url.Port);
        return number && *number > 0 && *number <= 65535 ? static_cast<std::uint16_t>(*number) : 0;
    }
    const std::uint16_t standard = DefaultPortOf(url.Protocol);
    return standard != 0 ? standard : current;
}

std::string TIdSSLHTTP::HostHeader() const {
    const std::string host = FURL.Host.find(':') == std::string::npos ? FURL.Host : "[" + FURL.Host + "]";
    const std::uint16_t port = PortOf(FURL, 0);
    return port == DefaultPortOf(FURL.Protocol) ? host : host + ":" + std::to_string(port);
}

void TIdSSLHTTP::ConnectTo(const std::string& host, std::uint16_t port) {
    if (port == 0) {
        throw Exception("The URL " + FURL.FullURI() + " names no usable port");
    }
    FPort = port;
    const bool useTls = Lower(FURL.Protocol) == "https";
    TTlsOptions tls;
    if (useTls) {
        tls.CertData = CertData;
        tls.CertFile = CertFile;
        tls.CertPassword = CertPassword;
        tls.TrustedCertificates = AdditionalTrustedCertificates();
    }
    FConnection.Connect(host, port, useTls, tls, std::chrono::milliseconds(ConnectTimeout));
}

void TIdSSLHTTP::ReadResponseHeader() {
    FParser = std::make_unique<TResponseParser>();
    // The size cap is applied once the header is in (ReadResponseBody): a header that announces too long a
    // body is still an answer, not a lost one.
    FParser->body_limit(boost::none);
    FConnection.ReadHeader(*FParser, ReadTimeoutMs());
    const auto& message = FParser->get();
    const unsigned version = message.version();
    Response.ResponseText = "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                            " " + std::to_string(message.result_int()) + " " + std::string(message.reason());
    Response.RawHeaders.clear();
    for (const auto& field : message) {
        Response.RawHeaders.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
    }
    if (static_cast<int>(Response.RawHeaders.size()) > MaxHeaderLines) {
        FConnection.Disconnect();
        throw Exception("The server " + FConnection.Peer() + " sent more than " +
                        std::to_string(MaxHeaderLines) + " header lines");
    }
    Response.ContentType = MediaTypeOf(Response.HeaderValue("Content-Type"));
}

void TIdSSLHTTP::ReadFinalResponseHeader() {
    do {
        ReadResponseHeader();
    } while (IsInterimStatus(Response.ResponseCode()));
}

void TIdSSLHTTP::SendBodyAndReadFinalHeader(TStream* body) {
    try {
        if (body != nullptr) {
            body->SetPosition(0);
            Response.BodySent = true;
            FConnection.WriteStream(*body, ReadTimeoutMs());
        }
        ReadFinalResponseHeader();
    } catch (const Exception& error) {
        FConnection.Disconnect();
        if (FConnection.SessionRefused()) {
            throw;
        }
        throw EAnswerLost("The request reached the server " + FConnection.Peer() +
                          ", but its answer was lost: " + error.Message());
    }
}

void TIdSSLHTTP::ReadResponseBody() {
    const auto announced = FParser->content_length();
    if (announced && *announced > MaxResponseSize) {
        FConnection.Disconnect();
        throw Exception("The answer of " + FConnection.Peer() + " is longer than this client accepts (" +
                        std::to_string(*announced) + " bytes announced, at most " +
                        std::to_string(MaxResponseSize) + " accepted)");
    }
    FParser->body_limit(MaxResponseSize);
    Response.BodyComplete = FParser->is_done() || FConnection.ReadBody(*FParser, ReadTimeoutMs());
    if (Response.ContentStream != nullptr) {
        const std::string& body = FParser->get().body();
        Response.ContentStream->Write(body.data(), body.size());
    }
}

TIdHTTPWhatsNext TIdSSLHTTP::ProcessResponse(const std::vector<std::int16_t>&) {
    const int code = Response.ResponseCode();
    if (code < 200) {
        return TIdHTTPWhatsNext::wnDontKnow;
    }
    ReadResponseBody();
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
        Response.ContentStream->SetSize(position);
        Response.ContentStream->SetPosition(position);
    }
}

void TIdSSLHTTP::RaiseNotAcceptable() {
    throw Exception("The server " + FConnection.Peer() +
                    " gave an answer this client cannot handle: " + Response.ResponseText);
}

void TIdSSLHTTP::DoRequest(const std::string& method, const std::string& url, TStream* source,
                           TStream* responseContent, const std::vector<std::int16_t>& ignoreReplies) {
    if (!IsToken(method)) {
        throw Exception("\"" + method.substr(0, 20) + "\" is no HTTP method");
    }
    const bool hasBody = source != nullptr && source->Size() > 0;
    Request.ContentLength = hasBody ? source->Size() : -1;
    Request.Source = hasBody ? source : nullptr;
    Request.URL = url;
    Request.Method = method;
    Request.AssembleHeaders();
    PrepareRequest(url);
    RedirectCount = 0;
    AuthRetries = 0;
    AuthProxyRetries = 0;
    Response = TIdHTTPResponse();
    Response.ContentStream = responseContent;

    ConnectTo(FURL.Host, PortOf(FURL, FPort));
    const TRequestScope scope(FConnection);
    std::string head = method + " " + FURL.Path + FURL.Document +
                       (FURL.Params.empty() ? "" : "?" + FURL.Params) + " HTTP/" +
                       VersionTexts[ProtocolVersion] + "\r\nHost: " + HostHeader() + "\r\n";
    for (const auto& line : Request.RawHeaders) {
        head += line + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    FConnection.Write(head, ReadTimeoutMs());
    SendBodyAndReadFinalHeader(hasBody ? source : nullptr);
    if (ProcessResponse(ignoreReplies) == TIdHTTPWhatsNext::wnDontKnow) {
        RaiseNotAcceptable();
    }
}

std::string TIdSSLHTTP::Get(const std::string& url) {
    TMemoryStream content;
    DoRequest("GET", url, nullptr, &content, {});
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
