#include "http/_HTTPSSLClient.hpp"

#include <chrono>

namespace medidata {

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
    Expectation = {qualifies, std::chrono::milliseconds(Expect100Timeout)};
    const std::int64_t responseStart = AResponseContent != nullptr ? AResponseContent->Position() : 0;
    host::TIdSSLHTTP::DoRequest(AMethod, AURL, ASource, AResponseContent, AIgnoreReplies);
    // After a refused expectation the answer is that of the ordinary request, which stays as it came.
    if (qualifies && !Outcome().ExpectationRefused) {
        ActOnTheAnswer(responseStart);
    }
}

// A redirect is not followed on the handshake: the caller sees the status, and the redirect's body does not
// stay in the content.
void TIdSSLHTTPClient::ActOnTheAnswer(std::int64_t responseStart) {
    if (Evaluation() == host::TIdHTTPWhatsNext::wnGoToURL) {
        TruncateResponseContent(responseStart);
    }
}

} // namespace medidata
