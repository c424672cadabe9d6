#pragma once

#include "host/net/SSLHTTP.hpp"

namespace medidata {

// An HTTPS client that can send a request with a body behind an "Expect: 100-continue" handshake: the server
// accepts or refuses the head before a single body byte is sent, so a refused upload costs only its head.
// A server or proxy that ignores the expectation and stays silent gets the body after Expect100Timeout, as
// curl does; one that refuses the expectation (417) gets the request again without it. The exchange itself,
// that repetition included, is the base client's: this class only asks for the handshake and cuts a
// redirect's body from the answer. Requests that do not qualify take the ordinary path of the base client
// unchanged; failures are told apart as the base client documents (host::EAnswerLost once the body began to
// leave).
class TIdSSLHTTPClient : public host::TIdSSLHTTP {
public:
    explicit TIdSSLHTTPClient(host::TComponent* AOwner);
    ~TIdSSLHTTPClient() override;

    // Requests with a non-empty body use the handshake (on HTTP/1.1).
    bool Status100 = false;
    // How long the server may keep silent about the head before the body goes anyway, in milliseconds.
    int Expect100Timeout = 1000;

    void DoRequest(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                   host::TStream* AResponseContent, const std::vector<std::int16_t>& AIgnoreReplies) override;

private:
    void ActOnTheAnswer(std::int64_t responseStart);
};

} // namespace medidata
