#include "host/net/SSLHTTP.hpp"

#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/TrustStore.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace host::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string Response(const std::string& status, const std::string& body,
                     const std::string& contentType = "application/json") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Every client here trusts the test CA, as the host does once its CA was imported.
class SSLHTTP : public testing::Test {
protected:
    const TTrustedTestCa FTrust;

    static void UseClientCertificate(TIdSSLHTTP& client, const std::filesystem::path& pfx,
                                     const std::string& password = "secret") {
        client.CertFile = pfx.string();
        client.CertPassword = password;
    }
};

TEST_F(SSLHTTP, GetSendsTheRequestHeadersAndDeliversStatusAndBody) {
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("200 OK", "{\"a\":1}", "application/json; charset=utf-8"))}});
    TIdSSLHTTP client(nullptr);
    client.Request.Username = "praxis";
    client.Request.Password = "geheim";
    client.Request.BasicAuthentication = true;
    client.Request.Accept = "application/json";
    client.Request.CustomHeaders.SetValue("X-CLIENT-ID", "client-42");

    EXPECT_EQ(client.Get(server.Url("/md/ela/participants?limit=1")), "{\"a\":1}");
    EXPECT_EQ(client.Response.ResponseCode(), 200);
    EXPECT_EQ(client.Response.ResponseText, "HTTP/1.1 200 OK");
    EXPECT_EQ(client.Response.ContentType, "application/json");
    EXPECT_TRUE(client.Response.BodyComplete);

    const std::string head = server.Head(0);
    EXPECT_THAT(head, StartsWith("GET /md/ela/participants?limit=1 HTTP/1.1\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAuthorization: Basic cHJheGlzOmdlaGVpbQ==\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAccept: application/json\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nX-CLIENT-ID: client-42\r\n"));
    EXPECT_THAT(head, Not(HasSubstr("Expect:")));
    EXPECT_TRUE(server.WaitForFinishedConnections(1));
}

// The whole head, in its order: the request line with path and query, Host with a port that is not the
// scheme's default, the request's own header lines, and the word that the connection serves this request
// only.
// A PUT may be repeated, so its connection may serve the next request: its head does not close it.
TEST_F(SSLHTTP, TheHeadCarriesTheQueryAndTheHostWithItsPort) {
    TScriptedTlsServer server({{ReadHead(), ReadBytes(2), Send(Response("200 OK", "{}"))}});
    TIdSSLHTTP client(nullptr);
    client.Request.ContentType = "application/json";
    TMemoryStream body(BytesOf("{}"));
    client.Put(server.Url("/md/ela/downloads/a%2Fb/status?limit=10&after=x%20y"), body);

    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const std::string requestLine = "PUT /md/ela/downloads/a%2Fb/status?limit=10&after=x%20y HTTP/1.1\r\n";
    const std::string hostLine = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    const std::string otherLines = "Content-Type: application/json\r\n"
                                   "Content-Length: 2\r\n"
                                   "Accept: application/json, text/plain;q=0.9, */*;q=0.8\r\n"
                                   "User-Agent: MediData-Provider/1.0\r\n"
                                   "\r\n";
    EXPECT_EQ(server.Head(0), requestLine + hostLine + otherLines);
    EXPECT_EQ(server.Received(0).substr(server.Head(0).size()), "{}");
}

TEST_F(SSLHTTP, TheHostLineNamesThePortOnlyWhenItIsNotTheSchemesDefault) {
    struct TCase {
        const char* Url;
        const char* Host;
    };
    const TCase cases[] = {
        {"https://box.example/md/", "box.example"},
        {"https://box.example:443/md/", "box.example"},
        {"HTTPS://box.example:0443/md/", "box.example"},
        {"https://box.example:8443/md/", "box.example:8443"},
        {"http://box.example:80/md/", "box.example"},
        {"http://box.example:443/md/", "box.example:443"},
        {"https://[::1]/md/", "[::1]"},
        {"https://[::1]:8443/md/", "[::1]:8443"},
        {"https://127.0.0.1:8443/md/", "127.0.0.1:8443"},
    };
    for (const auto& url : cases) {
        EXPECT_EQ(HostHeaderValue(ParseRequestURL(url.Url)), url.Host) << url.Url;
    }
}

TEST_F(SSLHTTP, PortsFollowTheUrlOrItsScheme) {
    struct TCase {
        const char* Protocol;
        const char* Port;
        std::uint16_t Expected;
    };
    const TCase cases[] = {
        {"https", "", 443},      {"HTTPS", "", 443},     {"http", "", 80},      {"Http", "", 80},
        {"https", "8443", 8443}, {"http", "8080", 8080}, {"https", "99999", 0}, {"gopher", "", 1234},
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(std::string(url.Protocol) + ":" + url.Port);
        TIdURI parts;
        parts.Protocol = url.Protocol;
        parts.Port = url.Port;
        EXPECT_EQ(PortOf(parts, 1234), url.Expected);
    }
}

TEST_F(SSLHTTP, ErrorStatusesAreDeliveredNotRaised) {
    const std::string error = R"({"errors":[{"internalMessage":"bad","userMessage":"Falsch"}]})";
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("400 Bad Request", error))},
         {ReadHead(), Send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")}});
    TIdSSLHTTP client(nullptr);
    EXPECT_EQ(client.Get(server.Url("/md/ela/uploads")), error);
    EXPECT_EQ(client.Response.ResponseCode(), 400);
    // A redirect is reported, not followed: one request, one connection.
    client.Get(server.Url("/md/ela/uploads"));
    EXPECT_EQ(client.Response.ResponseCode(), 302);
    EXPECT_TRUE(server.WaitForFinishedConnections(2));
    EXPECT_EQ(server.AcceptedConnections(), 2u);
}

TEST_F(SSLHTTP, PutSendsItsBodyWithItsLength) {
    TScriptedTlsServer server({{ReadHead(), ReadBytes(20), Send(Response("200 OK", "{}"))}});
    TIdSSLHTTP client(nullptr);
    client.Request.ContentType = "application/json";
    TMemoryStream body(BytesOf(R"({"status":"DONE"}xyz)"));
    EXPECT_EQ(client.Put(server.Url("/md/ela/downloads/abc/status"), body), "{}");
    EXPECT_THAT(server.Head(0), StartsWith("PUT /md/ela/downloads/abc/status HTTP/1.1\r\n"));
    EXPECT_THAT(server.Head(0), HasSubstr("\r\nContent-Length: 20\r\n"));
    EXPECT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_EQ(server.Received(0).substr(server.Head(0).size()), R"({"status":"DONE"}xyz)");
}

TEST_F(SSLHTTP, HttpOneZeroIsWrittenInTheRequestLine) {
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "{}"))}});
    TIdSSLHTTP client(nullptr);
    client.ProtocolVersion = pv1_0;
    client.Get(server.Url("/x"));
    EXPECT_THAT(server.Head(0), StartsWith("GET /x HTTP/1.0\r\n"));
}

TEST_F(SSLHTTP, AServerThatRequiresAClientCertificateAcceptsThePfx) {
    TScriptedServerOptions options;
    options.ClientCertificate = EClientCertificate::Required;
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "{}"))}}, options);
    TIdSSLHTTP client(nullptr);
    UseClientCertificate(client, TTestPki::Shared().ClientPfx);
    client.Get(server.Url("/md/"));
    EXPECT_EQ(client.Response.ResponseCode(), 200);
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_TRUE(server.Connection(0).ClientPresentedCertificate);
    EXPECT_EQ(server.Connection(0).ClientSubject, TTestPki::Shared().ClientSubject);

    TIdSSLHTTP anonymous(nullptr);
    EXPECT_THROW(anonymous.Get(server.Url("/md/")), Exception);
}

// Unusable client certificates have tests of their own (ClientCertificateTest).
TEST_F(SSLHTTP, CertificateProblemsEachHaveTheirOwnMessage) {
    struct TCase {
        const char* Name;
        EServerCertificate ServerCertificate;
        std::filesystem::path Pfx;
        std::string Password;
        std::string Expected;
    };
    const TTestPki& pki = TTestPki::Shared();
    const TCase cases[] = {
        {"untrusted server", EServerCertificate::Rogue, {}, "", "cannot be trusted"},
        {"missing PFX", EServerCertificate::Trusted, pki.Directory / "nowhere.pfx", "secret", "Cannot read"},
    };
    for (const auto& problem : cases) {
        SCOPED_TRACE(problem.Name);
        TScriptedServerOptions options;
        options.Certificate = problem.ServerCertificate;
        TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "{}"))}}, options);
        TIdSSLHTTP client(nullptr);
        if (!problem.Pfx.empty()) {
            UseClientCertificate(client, problem.Pfx, problem.Password);
        }
        try {
            client.Get(server.Url("/md/"));
            ADD_FAILURE() << "the request went through";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(problem.Expected));
            EXPECT_THAT(error.Message(), Not(HasSubstr("secret")));
        }
    }
}

TEST_F(SSLHTTP, AServerThatStopsAnsweringTripsTheReadTimeOut) {
    TScriptedTlsServer server({{ReadHead(), Stall()}});
    TIdSSLHTTP client(nullptr);
    client.ReadTimeout = 300;
    try {
        client.Get(server.Url("/md/"));
        FAIL() << "the request returned";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("No answer from 127.0.0.1:" + std::to_string(server.Port()) +
                                               " within 300 ms"));
    }
}

TEST_F(SSLHTTP, AConnectionClosedBeforeTheAnswerAndANoServerAreNamed) {
    TScriptedTlsServer server({{ReadHead(), Close()}});
    TIdSSLHTTP client(nullptr);
    try {
        client.Get(server.Url("/md/"));
        FAIL() << "a missing answer was accepted";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("127.0.0.1:" + std::to_string(server.Port()) +
                                               " closed the connection while waiting for the answer"));
    }
    try {
        client.Get("https://127.0.0.1:1/md/");
        FAIL() << "nothing listens on port 1";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("127.0.0.1:1"));
    }
}

TEST_F(SSLHTTP, NothingFromDataBreaksARequestLine) {
    TIdSSLHTTP client(nullptr);
    EXPECT_THROW(client.Request.CustomHeaders.SetValue("X-CLIENT-ID", "a\r\nX-Evil: 1"), Exception);
    EXPECT_THROW(client.Get("https://127.0.0.1:1/md/a b"), Exception);
    EXPECT_THROW(client.Get("https://127.0.0.1:1/md/a\r\nX-Evil: 1"), Exception);
    EXPECT_THROW(client.Get("ftp://127.0.0.1/md/"), Exception);
    client.Request.Username = "a";
    client.Request.Password = "b\r\nX-Evil: 1";
    client.Request.BasicAuthentication = true;
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "{}"))}});
    client.Get(server.Url("/md/"));
    EXPECT_THAT(server.Head(0), Not(HasSubstr("X-Evil")));
}

} // namespace
} // namespace host::test
