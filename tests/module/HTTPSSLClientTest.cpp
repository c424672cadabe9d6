// What the module's client adds to the host's exchange: which requests ask for "Expect: 100-continue", and
// that a redirect answered on the handshake leaves nothing of its body in the answer. The exchange itself
// (the interim answer, the refused expectation, lost answers) is tested with the host's client (tests/net).
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "http/_HTTPSSLClient.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using host::test::HttpAnswer;
using host::test::ReadBytes;
using host::test::ReadHead;
using host::test::ReadUntilEnd;
using host::test::Send;
using host::test::TScriptedTlsServer;
using medidata::TIdSSLHTTPClient;
using testing::HasSubstr;

const std::string Continue = "HTTP/1.1 100 Continue\r\n\r\n";

class HTTPSSLClient : public testing::Test {
protected:
    const host::test::TTrustedTestCa FTrust;
};

TEST_F(HTTPSSLClient, OnlyARequestWithABodyOnHttpOneOneWithStatus100AsksToContinue) {
    struct TCase {
        const char* Name;
        std::string Body;
        host::TIdHTTPProtocolVersion Version;
        bool Status100;
        bool Asks;
    };
    const TCase cases[] = {
        {"body, HTTP/1.1, Status100", "<invoice/>", host::pv1_1, true, true},
        {"empty body", "", host::pv1_1, true, false},
        {"HTTP/1.0", "<invoice/>", host::pv1_0, true, false},
        {"handshake off", "<invoice/>", host::pv1_1, false, false},
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request.Name);
        const host::test::TScript ordinary = {ReadHead(), ReadBytes(request.Body.size()),
                                              Send(HttpAnswer("200 OK", "{}"))};
        const host::test::TScript handshake = {ReadHead(), Send(Continue), ReadBytes(request.Body.size()),
                                               Send(HttpAnswer("200 OK", "{}"))};
        TScriptedTlsServer server({request.Asks ? handshake : ordinary});
        TIdSSLHTTPClient client(nullptr);
        client.ProtocolVersion = request.Version;
        client.Status100 = request.Status100;
        host::TMemoryStream source(host::BytesOf(request.Body));
        host::TMemoryStream answer;
        client.DoRequest("POST", server.Url("/md/ela/uploads"), &source, &answer, {});
        EXPECT_EQ(client.Response.ResponseCode(), 200);
        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        EXPECT_EQ(server.Head(0).find("\r\nExpect: 100-continue\r\n") != std::string::npos, request.Asks);
        EXPECT_THAT(server.Head(0),
                    HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"));
        EXPECT_EQ(server.Received(0).substr(server.Head(0).size()), request.Body);
    }
}

// The answer stream holds what the caller wrote before the request; a redirect on the handshake adds nothing
// to it. After a refused expectation the answer is that of the ordinary request, which keeps its body.
TEST_F(HTTPSSLClient, ARedirectOnTheHandshakeIsNotFollowedAndItsBodyIsCutBack) {
    struct TCase {
        const char* Name;
        std::vector<host::test::TScript> Scripts;
        std::string Content;
    };
    const std::string redirect = HttpAnswer("302 Found", "moved", "Location: https://elsewhere.example/\r\n");
    const TCase cases[] = {
        {"302 on the handshake", {{ReadHead(), Send(redirect), ReadUntilEnd(500ms)}}, "kept"},
        {"417, then 302 on the ordinary request",
         {{ReadHead(), Send(HttpAnswer("417 Expectation Failed", "")), ReadUntilEnd(500ms)},
          {ReadHead(), ReadBytes(1024), Send(redirect)}},
         "keptmoved"},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        TScriptedTlsServer server(answer.Scripts);
        TIdSSLHTTPClient client(nullptr);
        client.Status100 = true;
        host::TMemoryStream source(host::BytesOf(std::string(1024, 'x')));
        host::TMemoryStream content(host::BytesOf("kept"));
        content.Seek(0, host::TSeekOrigin::End);
        client.DoRequest("POST", server.Url("/md/ela/uploads"), &source, &content, {});

        EXPECT_EQ(client.Response.ResponseCode(), 302);
        EXPECT_EQ(host::StringOf(content.Bytes()), answer.Content);
        EXPECT_EQ(content.Position(), static_cast<std::int64_t>(answer.Content.size()));
        ASSERT_TRUE(server.WaitForFinishedConnections(answer.Scripts.size()));
        EXPECT_EQ(server.AcceptedConnections(), answer.Scripts.size());
    }
}

} // namespace
