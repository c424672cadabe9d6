#include "http/_HTTPSSLClient.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <chrono>

namespace medidata {

namespace {

constexpr const char* VersionTexts[] = {"1.0", "1.1"};

// Closes the connection on every way out of a handshake request: it never stays open for another request.
class TDisconnectOnExit {
public:
    explicit TDisconnectOnExit(host::TConnection& connection) : FConnection(connection) {}
    ~TDisconnectOnExit() {
        if (FConnection.Connected()) {
            FConnection.Disconnect();
        }
    }
    TDisconnectOnExit(const TDisconnectOnExit&) = delete;
    TDisconnectOnExit& operator=(const TDisconnectOnExit&) = delete;

private:
    host::TConnection& FConnection;
};

} // namespace

TIdSSLHTTPClient::TIdSSLHTTPClient(host::TComponent* AOwner) : host::TIdSSLHTTP(AOwner) {
    Status100 = false;
    ProtocolVersion = host::pv1_1;
}

TIdSSLHTTPClient::~TIdSSLHTTPClient() = default;

void TIdSSLHTTPClient::DoRequest(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                                 host::TStream* AResponseContent,
                                 const std::vector<std::int16_t>& AIgnoreReplies) {
    const bool hasBody = ASource != nullptr && ASource->Size() > 0;
    const bool qualifies = hasBody && Status100 && ProtocolVersion == host::pv1_1;
    if (hasBody) {
        Request.ContentLength = ASource->Size();
        Request.Source = ASource;
    }
    Request.URL = AURL;
    Request.Method = AMethod;
    Request.AssembleHeaders();
    PrepareRequest(AURL);
    if (!qualifies) {
        host::TIdSSLHTTP::DoRequest(AMethod, AURL, ASource, AResponseContent, AIgnoreReplies);
        return;
    }

    RedirectCount = 0;
    AuthRetries = 0;
    AuthProxyRetries = 0;
    const std::int64_t responseStart = AResponseContent != nullptr ? AResponseContent->Position() : 0;
    Response = host::TIdHTTPResponse();
    Response.ContentStream = AResponseContent;

    ConnectTo(URL().Host, PortOf(URL(), 0));
    const TDisconnectOnExit disconnect(Connection());
    WriteHead(AMethod);
    if (!FinalAnswerToHead()) {
        SendBodyAndReadFinalHeader(ASource);
    }
    HandleAnswerToHead(AMethod, AURL, ASource, AResponseContent, AIgnoreReplies, responseStart);
}

// The head leaves in one write, so that it arrives in one piece before the client waits for the interim
// answer.
void TIdSSLHTTPClient::WriteHead(const std::string& AMethod) {
    std::string head = AMethod + " " + URL().Path + URL().Document + " HTTP/" +
                       VersionTexts[ProtocolVersion] + "\r\nHost: " + HostHeader() + "\r\n";
    for (const auto& line : Request.RawHeaders) {
        if (!line.empty()) {
            head += line + "\r\n";
        }
    }
    head += "Expect: 100-continue\r\n\r\n";
    Connection().Write(head, ReadTimeoutMs());
}

// Gives the server Expect100Timeout to answer the head. True when it answered with a final status, which then
// is the answer to the whole request and the body stays unsent; false when it said 100 or kept silent. Other
// interim answers do not end the wait. Nothing of the body has left yet, so a failure here is no lost answer.
bool TIdSSLHTTPClient::FinalAnswerToHead() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Expect100Timeout);
    const auto remaining = [&deadline] {
        return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    while (Connection().WaitForInput(remaining())) {
        ReadResponseHeader();
        const int code = Response.ResponseCode();
        if (code == 100) {
            return false;
        }
        if (!IsInterimStatus(code)) {
            return true;
        }
    }
    return false;
}

void TIdSSLHTTPClient::HandleAnswerToHead(const std::string& AMethod, const std::string& AURL,
                                          host::TStream* ASource, host::TStream* AResponseContent,
                                          const std::vector<std::int16_t>& AIgnoreReplies,
                                          std::int64_t responseStart) {
    if (Response.ResponseCode() == 417) {
        // The server refuses the expectation: the same request once more, the ordinary way.
        Connection().Disconnect();
        Connection().DiscardBufferedInput();
        host::TIdSSLHTTP::DoRequest(AMethod, AURL, ASource, AResponseContent, AIgnoreReplies);
        return;
    }
    switch (ProcessResponse(AIgnoreReplies)) {
    case host::TIdHTTPWhatsNext::wnJustExit:
        return;
    case host::TIdHTTPWhatsNext::wnGoToURL:
        TruncateResponseContent(responseStart);
        AuthRetries = 0;
        AuthProxyRetries = 0;
        return;
    case host::TIdHTTPWhatsNext::wnReadAndGo:
        TruncateResponseContent(responseStart);
        AuthRetries = 0;
        AuthProxyRetries = 0;
        return;
    case host::TIdHTTPWhatsNext::wnAuthRequest:
        Request.URL = AURL;
        return;
    case host::TIdHTTPWhatsNext::wnDontKnow:
        RaiseNotAcceptable();
    }
}

} // namespace medidata
