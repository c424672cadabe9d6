#include "host/net/SSLHTTP.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/net/TrustStore.hpp"
#include "host/net/detail/Connection.hpp"
#include "host/net/detail/RequestWriter.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <optional>

namespace host {

namespace {

constexpr unsigned VersionNumbers[] = {10, 11};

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

std::string TargetOf(const TIdURI& url) {
    return url.Path + url.Document + (url.Params.empty() ? "" : "?" + url.Params);
}

} // namespace

struct TIdSSLHTTP::TExchange {
    TConnection Connection;
    std::optional<TRequestWriter> Writer;
    std::unique_ptr<TResponseParser> Parser;
};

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

TIdSSLHTTP::TIdSSLHTTP(TComponent* AOwner)
    : TComponent(AOwner, "IdSSLHTTP"), FExchange(std::make_unique<TExchange>()) {}

TIdSSLHTTP::~TIdSSLHTTP() = default;

TIdSSLHTTP::TRequestConnection::TRequestConnection(TIdSSLHTTP& client) : FClient(client) {
    FClient.ConnectTo(FClient.FURL.Host, PortOf(FClient.FURL, FClient.FPort));
}

TIdSSLHTTP::TRequestConnection::~TRequestConnection() {
    FClient.Disconnect();
}

void TIdSSLHTTP::StartRequest(const std::string& method, const std::string& url, TStream* source,
                              TStream* responseContent) {
    if (!IsToken(method)) {
        throw Exception("\"" + method.substr(0, 20) + "\" is no HTTP method");
    }
    const bool hasBody = source != nullptr && source->Size() > 0;
    Request.ContentLength = hasBody ? source->Size() : -1;
    Request.Source = hasBody ? source : nullptr;
    Request.URL = url;
    Request.Method = method;
    Request.AssembleHeaders();
    FURL = ParseRequestURL(url);
    RedirectCount = 0;
    AuthRetries = 0;
    AuthProxyRetries = 0;
    Response = TIdHTTPResponse();
    Response.ContentStream = responseContent;
}

TIdURI ParseRequestURL(const std::string& url) {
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
    return parts;
}

std::uint16_t PortOf(const TIdURI& url, std::uint16_t current) {
    if (!url.Port.empty()) {
        const auto number = TryStrToInt64(url.Port);
        return number && *number > 0 && *number <= 65535 ? static_cast<std::uint16_t>(*number) : 0;
    }
    const std::uint16_t standard = DefaultPortOf(url.Protocol);
    return standard != 0 ? standard : current;
}

std::string HostHeaderValue(const TIdURI& url) {
    const std::string host = url.Host.find(':') == std::string::npos ? url.Host : "[" + url.Host + "]";
    const std::uint16_t port = PortOf(url, 0);
    return port == DefaultPortOf(url.Protocol) ? host : host + ":" + std::to_string(port);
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
    FExchange->Connection.Connect(host, port, useTls, tls, std::chrono::milliseconds(ConnectTimeout));
}

void TIdSSLHTTP::Disconnect() noexcept {
    FExchange->Connection.Disconnect();
}

void TIdSSLHTTP::SendRequestHead(TExpectation expectation) {
    TRequestHead head;
    head.Method = Request.Method;
    head.Target = TargetOf(FURL);
    head.Version = VersionNumbers[ProtocolVersion];
    head.Host = HostHeaderValue(FURL);
    head.Lines = Request.RawHeaders;
    head.ExpectContinue = expectation == TExpectation::Continue;
    FExchange->Writer.emplace(head, Request.Source);
    FExchange->Writer->WriteHead(FExchange->Connection, ReadTimeoutMs());
}

bool TIdSSLHTTP::WaitForAnswer(std::chrono::milliseconds limit) {
    return FExchange->Connection.WaitForInput(limit);
}

void TIdSSLHTTP::ReadResponseHeader() {
    TConnection& connection = FExchange->Connection;
    auto& parser = FExchange->Parser;
    parser = std::make_unique<TResponseParser>();
    // The size cap is applied once the header is in (ReadResponseBody): a header that announces too long a
    // body is still an answer, not a lost one.
    parser->body_limit(boost::none);
    connection.ReadHeader(*parser, ReadTimeoutMs());
    const auto& message = parser->get();
    const unsigned version = message.version();
    Response.ResponseText = "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                            " " + std::to_string(message.result_int()) + " " + std::string(message.reason());
    Response.RawHeaders.clear();
    for (const auto& field : message) {
        Response.RawHeaders.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
    }
    if (static_cast<int>(Response.RawHeaders.size()) > MaxHeaderLines) {
        connection.Disconnect();
        throw Exception("The server " + connection.Peer() + " sent more than " +
                        std::to_string(MaxHeaderLines) + " header lines");
    }
    Response.ContentType = MediaTypeOf(Response.HeaderValue("Content-Type"));
}

void TIdSSLHTTP::ReadFinalResponseHeader() {
    do {
        ReadResponseHeader();
    } while (IsInterimStatus(Response.ResponseCode()));
}

void TIdSSLHTTP::SendBodyAndReadFinalHeader() {
    TConnection& connection = FExchange->Connection;
    try {
        if (FExchange->Writer->HasBody()) {
            Response.BodySent = true;
            FExchange->Writer->WriteBody(connection, ReadTimeoutMs());
        }
        ReadFinalResponseHeader();
    } catch (const Exception& error) {
        connection.Disconnect();
        if (connection.SessionRefused()) {
            throw;
        }
        throw EAnswerLost("The request reached the server " + connection.Peer() +
                          ", but its answer was lost: " + error.Message());
    }
}

void TIdSSLHTTP::ReadResponseBody() {
    TConnection& connection = FExchange->Connection;
    TResponseParser& parser = *FExchange->Parser;
    const auto announced = parser.content_length();
    if (announced && *announced > MaxResponseSize) {
        connection.Disconnect();
        throw Exception("The answer of " + connection.Peer() + " is longer than this client accepts (" +
                        std::to_string(*announced) + " bytes announced, at most " +
                        std::to_string(MaxResponseSize) + " accepted)");
    }
    parser.body_limit(MaxResponseSize);
    Response.BodyComplete = parser.is_done() || connection.ReadBody(parser, ReadTimeoutMs());
    if (Response.ContentStream != nullptr) {
        const std::string& body = parser.get().body();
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
    throw Exception("The server " + FExchange->Connection.Peer() +
                    " gave an answer this client cannot handle: " + Response.ResponseText);
}

void TIdSSLHTTP::DoRequest(const std::string& method, const std::string& url, TStream* source,
                           TStream* responseContent, const std::vector<std::int16_t>& ignoreReplies) {
    StartRequest(method, url, source, responseContent);
    const TRequestConnection connection(*this);
    SendRequestHead(TExpectation::None);
    SendBodyAndReadFinalHeader();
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
