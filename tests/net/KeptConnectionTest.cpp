// Connections kept between requests: the next session takes the idle connection to the same server with the
// same client certificate; a connection the server closed while idle costs a request nothing but one more
// connection; an upload never rides on a kept connection and is never sent twice.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

std::string Response(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A client of its own for each request, as each Box request has a session of its own.
std::string GetWithNewClient(const std::string& url, const TBytes& certificate = {}) {
    TIdSSLHTTP client(nullptr);
    client.CertData = certificate;
    client.CertPassword = TTestPki::Shared().ClientPfxPassword;
    return client.Get(url);
}

class KeptConnections : public testing::Test {
protected:
    const TTrustedTestCa FTrust;
};

TEST_F(KeptConnections, TheNextSessionTakesTheIdleConnectionToTheSameServer) {
    TScriptedTlsServer server({{ReadHead(), Send(Response("[1]")), ReadHead(), Send(Response("[2]"))}});
    EXPECT_EQ(GetWithNewClient(server.Url("/md/ela/downloads")), "[1]");
    EXPECT_EQ(GetWithNewClient(server.Url("/md/ela/notifications")), "[2]");

    EXPECT_EQ(server.AcceptedConnections(), 1u);
    const TConnectionRecord connection = server.Connection(0);
    ASSERT_EQ(connection.Heads.size(), 2u);
    EXPECT_THAT(connection.Heads[0], StartsWith("GET /md/ela/downloads HTTP/1.1\r\n"));
    EXPECT_THAT(connection.Heads[1], StartsWith("GET /md/ela/notifications HTTP/1.1\r\n"));
    EXPECT_THAT(connection.Heads[0], testing::Not(HasSubstr("Connection: close")));
}

// The server took the second request's head on the idle connection and closed it without a word, as a server
// does whose idle time ran out: the request goes once more on a new connection, and only once.
TEST_F(KeptConnections, ARequestOnAConnectionTheServerClosedGoesOnceMoreOnANewOne) {
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("[1]")), ReadHead(), Close()}, {ReadHead(), Send(Response("[2]"))}});
    EXPECT_EQ(GetWithNewClient(server.Url("/a")), "[1]");
    EXPECT_EQ(GetWithNewClient(server.Url("/b")), "[2]");

    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    EXPECT_EQ(server.Connection(0).Heads.size(), 2u);
    ASSERT_EQ(server.Connection(1).Heads.size(), 1u);
    EXPECT_THAT(server.Connection(1).Heads[0], StartsWith("GET /b HTTP/1.1\r\n"));

    // A new connection that fails the same way is not tried a third time: the answer is lost.
    TScriptedTlsServer closing({{ReadHead(), Send(Response("[1]")), ReadHead(), Close()},
                                {ReadHead(), Close()},
                                {ReadHead(), Send(Response("[3]"))}});
    EXPECT_EQ(GetWithNewClient(closing.Url("/a")), "[1]");
    EXPECT_THROW(GetWithNewClient(closing.Url("/b")), EAnswerLost);
    EXPECT_FALSE(closing.WaitForFinishedConnections(3, 500ms)) << "the request went out a third time";
    EXPECT_EQ(closing.AcceptedConnections(), 2u);
}

// An upload goes over a connection of its own, even with an idle one at hand, and closes it; when that
// connection dies after the body went out, the answer is lost and nothing is sent again.
TEST_F(KeptConnections, AnUploadNeverRidesOnAKeptConnectionAndIsNeverSentTwice) {
    const std::string body(4096, 'x');
    TScriptedTlsServer server({{ReadHead(), Send(Response("[]")), Pause(500ms)},
                               {ReadHead(), ReadBytes(body.size()), Close()},
                               {ReadHead(), Send(Response("{}"))}});
    EXPECT_EQ(GetWithNewClient(server.Url("/md/ela/downloads")), "[]");

    TIdSSLHTTP client(nullptr);
    client.Request.ContentType = "multipart/form-data; boundary=b";
    TMemoryStream source(BytesOf(body));
    EXPECT_THROW(client.Post(server.Url("/md/ela/uploads"), source), EAnswerLost);
    EXPECT_EQ(client.Outcome().End, TExchangeOutcome::AnswerLost);
    EXPECT_EQ(client.Outcome().BodyBytesSent, body.size());

    EXPECT_FALSE(server.WaitForFinishedConnections(3, 500ms)) << "the upload went out twice";
    EXPECT_EQ(server.Connection(0).Heads.size(), 1u) << "the upload went over the kept connection";
    ASSERT_EQ(server.Connection(1).Heads.size(), 1u);
    EXPECT_THAT(server.Connection(1).Heads[0], StartsWith("POST /md/ela/uploads HTTP/1.1\r\n"));
    EXPECT_THAT(server.Connection(1).Heads[0], HasSubstr("\r\nConnection: close\r\n"));
}

// A kept connection proved who the client is with one certificate: a client with another one gets a
// connection of its own, while the first one's is still open.
TEST_F(KeptConnections, NoConnectionIsSharedBetweenTwoClientCertificates) {
    TScriptedServerOptions options;
    options.ClientCertificate = EClientCertificate::Required;
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("[1]")), Pause(500ms)}, {ReadHead(), Send(Response("[2]"))}}, options);
    const TTestPki& pki = TTestPki::Shared();
    EXPECT_EQ(GetWithNewClient(server.Url("/a"), pki.ClientPfxBytes), "[1]");
    EXPECT_EQ(GetWithNewClient(server.Url("/b"), pki.OtherClientPfxBytes), "[2]");

    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    EXPECT_EQ(server.Connection(0).Heads.size(), 1u);
    EXPECT_EQ(server.Connection(0).ClientSubject, pki.ClientSubject);
    EXPECT_EQ(server.Connection(1).ClientSubject, pki.OtherClientSubject);
}

} // namespace
} // namespace host::test
