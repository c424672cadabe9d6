// TLS sessions resumed between requests: only to the server name and with the client certificate the session
// was made with.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace host::test {
namespace {

std::string Answer() {
    return HttpAnswer("200 OK", "{}");
}

TScriptedServerOptions ClientCertificateRequired() {
    TScriptedServerOptions options;
    options.ClientCertificate = EClientCertificate::Required;
    return options;
}

class TlsSessions : public testing::Test {
protected:
    const TTrustedTestCa FTrust;

    // One request by a client of its own, as each Box session is; `pfx` empty: no client certificate.
    static void Request(const std::string& url, const TBytes& pfx = TTestPki::Shared().ClientPfxBytes) {
        TIdSSLHTTP client(nullptr);
        client.CertData = pfx;
        client.CertPassword = TTestPki::Shared().ClientPfxPassword;
        client.Get(url);
        ASSERT_EQ(client.Response.ResponseCode(), 200);
    }
};

// Each request's connection is new; the sessions of earlier ones are offered only where they belong.
TEST_F(TlsSessions, AreResumedWithTheSameServerNameAndCertificateOnly) {
    const TTestPki& pki = TTestPki::Shared();
    struct TRequest {
        const char* Host;
        const TBytes* Pfx;
        bool Resumed;
        const std::string* Subject;
    };
    struct TCase {
        const char* Name;
        std::vector<TRequest> Requests;
        bool Tls12Only = false;
    };
    const TCase cases[] = {
        {"same server and certificate",
         {{"127.0.0.1", &pki.ClientPfxBytes, false, &pki.ClientSubject},
          {"127.0.0.1", &pki.ClientPfxBytes, true, &pki.ClientSubject},
          {"127.0.0.1", &pki.ClientPfxBytes, true, &pki.ClientSubject}}},
        {"another certificate",
         {{"127.0.0.1", &pki.ClientPfxBytes, false, &pki.ClientSubject},
          {"127.0.0.1", &pki.OtherClientPfxBytes, false, &pki.OtherClientSubject},
          {"127.0.0.1", &pki.OtherClientPfxBytes, true, &pki.OtherClientSubject},
          {"127.0.0.1", &pki.ClientPfxBytes, true, &pki.ClientSubject}}},
        {"another name of the same server",
         {{"127.0.0.1", &pki.ClientPfxBytes, false, &pki.ClientSubject},
          {"localhost", &pki.ClientPfxBytes, false, &pki.ClientSubject},
          {"localhost", &pki.ClientPfxBytes, true, &pki.ClientSubject}}},
        {"TLS 1.2",
         {{"127.0.0.1", &pki.ClientPfxBytes, false, &pki.ClientSubject},
          {"127.0.0.1", &pki.ClientPfxBytes, true, &pki.ClientSubject},
          {"127.0.0.1", &pki.ClientPfxBytes, true, &pki.ClientSubject},
          {"127.0.0.1", &pki.OtherClientPfxBytes, false, &pki.OtherClientSubject}},
         true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TScriptedServerOptions options = ClientCertificateRequired();
        options.Tls12Only = test.Tls12Only;
        TScriptedTlsServer server({{ReadHead(), Send(Answer())}}, options);
        for (const TRequest& request : test.Requests) {
            Request("https://" + std::string(request.Host) + ":" + std::to_string(server.Port()) + "/md/",
                    *request.Pfx);
        }
        ASSERT_TRUE(server.WaitForFinishedConnections(test.Requests.size()));
        for (std::size_t i = 0; i < test.Requests.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i + 1));
            const TConnectionRecord connection = server.Connection(i);
            EXPECT_EQ(connection.HandshakeError, "");
            EXPECT_EQ(connection.Resumed, test.Requests[i].Resumed);
            EXPECT_EQ(connection.ClientSubject, *test.Requests[i].Subject);
        }
    }
}

// A server that hands out sessions it then refuses to resume still gets the request, over a full handshake.
TEST_F(TlsSessions, AServerThatBreaksOffAResumptionGetsAFullHandshake) {
    TScriptedServerOptions options = ClientCertificateRequired();
    options.SessionIdContext = false;
    TScriptedTlsServer server({{ReadHead(), Send(Answer())}}, options);
    Request(server.Url("/md/"));
    Request(server.Url("/md/"));

    ASSERT_TRUE(server.WaitForFinishedConnections(3));
    EXPECT_EQ(server.Connection(0).HandshakeError, "");
    EXPECT_NE(server.Connection(1).HandshakeError, "");
    EXPECT_EQ(server.Connection(2).HandshakeError, "");
    EXPECT_FALSE(server.Connection(2).Resumed);
    EXPECT_EQ(server.Connection(2).ClientSubject, TTestPki::Shared().ClientSubject);
    EXPECT_EQ(server.AcceptedConnections(), 3u);
}

// Sessions are taken and handed back from several threads at once (run under TSan as well).
TEST_F(TlsSessions, ThreadsShareTheSessionsOfOneServer) {
    constexpr int Threads = 4;
    constexpr int RequestsEach = 5;
    TScriptedTlsServer server({{ReadHead(), Send(Answer())}}, ClientCertificateRequired());
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&server] {
            for (int j = 0; j < RequestsEach; ++j) {
                try {
                    Request(server.Url("/md/"));
                } catch (const Exception& error) {
                    ADD_FAILURE() << error.Message();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(server.WaitForFinishedConnections(Threads * RequestsEach));
    std::size_t resumed = 0;
    for (std::size_t i = 0; i < Threads * RequestsEach; ++i) {
        const TConnectionRecord connection = server.Connection(i);
        EXPECT_EQ(connection.HandshakeError, "");
        EXPECT_EQ(connection.ClientSubject, TTestPki::Shared().ClientSubject);
        resumed += connection.Resumed ? 1 : 0;
    }
    // A thread's next request starts after the server's ticket for its last one arrived: that ticket is
    // offered by this thread or by another one before it.
    EXPECT_GT(resumed, 0u);
}

} // namespace
} // namespace host::test
