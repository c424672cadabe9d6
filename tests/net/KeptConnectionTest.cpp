// Connections kept between requests: the next session takes the idle connection to the same server with the
// same client certificate; a connection the server closed while idle costs a request nothing but one more
// connection; one that broke once the answer had begun is never repeated; an upload never rides on a kept
// connection and is never sent twice. A server connection that lingers after its answer shows whether
// anything more came over it.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"
#include "host/net/detail/ConnectionPool.hpp"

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

// Every client here keeps its connections in the test's own pool, which starts empty and closes them when the
// test ends.
class KeptConnections : public testing::Test {
protected:
    const TTrustedTestCa FTrust;
    TConnectionPool FPool;

    // A client of its own for each request, as each Box request has a session of its own. A request that went
    // where no answer comes fails soon, so that a wrong road ends the test quickly.
    void Prepare(TIdSSLHTTP& client, const TBytes& certificate = {}) {
        client.ConnectionPool = &FPool;
        client.CertData = certificate;
        client.CertPassword = TTestPki::Shared().ClientPfxPassword;
        client.ReadTimeout = 2000;
    }

    std::string GetWithNewClient(const std::string& url, const TBytes& certificate = {}) {
        TIdSSLHTTP client(nullptr);
        Prepare(client, certificate);
        return client.Get(url);
    }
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

// Once any byte of the answer came, the server was working on the request: a kept connection that breaks then
// loses the answer, and the request does not go out again.
TEST_F(KeptConnections, AKeptConnectionThatBreaksWithinTheAnswerIsNotTriedAgain) {
    struct TCase {
        const char* Name;
        std::string Begun;
    };
    const TCase cases[] = {
        {"within the status line", "HTTP/1.1 20"},
        {"within the headers", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"after an interim answer", "HTTP/1.1 102 Processing\r\n\r\n"},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        TScriptedTlsServer server(
            {{ReadHead(), Send(Response("[1]")), ReadHead(), Send(answer.Begun), Close()},
             {ReadHead(), Send(Response("[2]"))}});
        EXPECT_EQ(GetWithNewClient(server.Url("/a")), "[1]");
        TIdSSLHTTP client(nullptr);
        Prepare(client);
        EXPECT_THROW(client.Get(server.Url("/b")), EAnswerLost);
        EXPECT_EQ(client.Outcome().End, TExchangeOutcome::AnswerLost);

        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        EXPECT_EQ(server.Connection(0).Heads.size(), 2u) << "the request did not go over the kept connection";
        EXPECT_EQ(server.AcceptedConnections(), 1u) << "the request went out again";
    }
}

// An upload goes over a connection of its own, even with an idle one at hand, and closes it; when that
// connection dies after the body went out, the answer is lost and nothing is sent again. The idle connection
// lingers and gets nothing.
TEST_F(KeptConnections, AnUploadNeverRidesOnAKeptConnectionAndIsNeverSentTwice) {
    const std::string body(512, 'x');
    for (const bool expectContinue : {false, true}) {
        SCOPED_TRACE(expectContinue ? "with Expect: 100-continue" : "without expectation");
        TScriptedTlsServer server({{ReadHead(), Send(Response("[]")), Linger()},
                                   {ReadHead(), ReadBytes(body.size()), Close()},
                                   {ReadHead(), Send(Response("{}"))}});
        EXPECT_EQ(GetWithNewClient(server.Url("/md/ela/downloads")), "[]");

        TIdSSLHTTP client(nullptr);
        Prepare(client);
        client.Expectation = {expectContinue, 200ms};
        client.Request.ContentType = "multipart/form-data; boundary=b";
        TMemoryStream source(BytesOf(body));
        EXPECT_THROW(client.Post(server.Url("/md/ela/uploads"), source), EAnswerLost);
        EXPECT_EQ(client.Outcome().End, TExchangeOutcome::AnswerLost);
        EXPECT_EQ(client.Outcome().BodyBytesSent, body.size());

        ASSERT_TRUE(server.WaitForFinishedConnections(2));
        EXPECT_EQ(server.ReceivedAfterSend(0, 1), "") << "the upload went over the kept connection";
        ASSERT_EQ(server.Connection(1).Heads.size(), 1u);
        EXPECT_THAT(server.Connection(1).Heads[0], StartsWith("POST /md/ela/uploads HTTP/1.1\r\n"));
        EXPECT_THAT(server.Connection(1).Heads[0], HasSubstr("\r\nConnection: close\r\n"));
        EXPECT_EQ(server.AcceptedConnections(), 2u) << "the upload went out twice";
    }
}

// A kept connection proved who the client is with one certificate: a client with another one gets a
// connection of its own, while the first one's is still open and gets nothing.
TEST_F(KeptConnections, NoConnectionIsSharedBetweenTwoClientCertificates) {
    TScriptedServerOptions options;
    options.ClientCertificate = EClientCertificate::Required;
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("[1]")), Linger()}, {ReadHead(), Send(Response("[2]"))}}, options);
    const TTestPki& pki = TTestPki::Shared();
    EXPECT_EQ(GetWithNewClient(server.Url("/a"), pki.ClientPfxBytes), "[1]");
    EXPECT_EQ(GetWithNewClient(server.Url("/b"), pki.OtherClientPfxBytes), "[2]");

    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_EQ(server.ReceivedAfterSend(0, 1), "")
        << "the other certificate's request used the kept connection";
    EXPECT_EQ(server.Connection(0).ClientSubject, pki.ClientSubject);
    EXPECT_EQ(server.Connection(1).ClientSubject, pki.OtherClientSubject);
    EXPECT_EQ(server.AcceptedConnections(), 2u);
}

} // namespace
} // namespace host::test
