#pragma once

#include "host/net/SSLHTTP.hpp"

namespace medidata {

// An HTTPS client that can send a request with a body behind an "Expect: 100-continue" handshake: the server
// accepts or refuses the head before a single body byte is sent, so a refused upload costs only its head.
// Requests that do not qualify take the ordinary path of the base client unchanged.
class TIdSSLHTTPClient : public host::TIdSSLHTTP {
public:
    explicit TIdSSLHTTPClient(host::TComponent* AOwner);
    ~TIdSSLHTTPClient() override;

    // Requests with a non-empty body use the handshake (on HTTP/1.1).
    bool Status100 = false;

    void DoRequest(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                   host::TStream* AResponseContent, const std::vector<std::int16_t>& AIgnoreReplies) override;

private:
    void WriteHead(const std::string& AMethod);
    void HandleAnswerToHead(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                            host::TStream* AResponseContent, const std::vector<std::int16_t>& AIgnoreReplies,
                            std::int64_t responseStart);
};

} // namespace medidata
