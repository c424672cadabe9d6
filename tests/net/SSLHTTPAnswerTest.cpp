// How the base HTTPS client takes in answers that do not come the plain way: interim answers first, slowly,
// broken off, too long, or not at all; and which failures tell the caller that the server may have the
// request.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

const std::string Created = HttpAnswer("201 Created", R"({"id":1})");

class SSLHTTPAnswers : public testing::Test {
protected:
    const TTrustedTestCa FTrust;

    // A PUT with a body, the kind of request whose loss matters; the answer's body is returned.
    static std::string PutTo(TIdSSLHTTP& client, const std::string& url, const std::string& body) {
        TMemoryStream source(BytesOf(body));
        return client.Put(url, source);
    }
};

TEST_F(SSLHTTPAnswers, InterimAnswersBeforeTheFinalOneAreSkipped) {
    struct TCase {
        const char* Name;
        std::string Interim;
    };
    const TCase cases[] = {
        {"102", "HTTP/1.1 102 Processing\r\n\r\n"},
        {"103 with headers",
         "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nLink: </b.js>\r\n\r\n"},
        {"100, 102 and 103 in a row", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 "
                                      "103 Early Hints\r\nLink: </c>\r\n\r\n"},
    };
    const std::string body = VariedText(3000);
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        TScriptedTlsServer server(
            {{ReadHead(), ReadBytes(body.size()), Send(answer.Interim), Pause(50ms), Send(Created)}});
        TIdSSLHTTP client(nullptr);
        EXPECT_EQ(PutTo(client, server.Url("/md/x"), body), R"({"id":1})");
        EXPECT_EQ(client.Response.ResponseText, "HTTP/1.1 201 Created");
        EXPECT_TRUE(client.Response.BodyComplete);
        EXPECT_EQ(client.Response.HeaderValue("Link"), "");
        EXPECT_EQ(client.Response.ContentType, "application/json");
        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        EXPECT_EQ(server.Received(0), server.Head(0) + body);
    }
}

TEST_F(SSLHTTPAnswers, ASwitchOfProtocolsIsRefusedAsAnAnswer) {
    TScriptedTlsServer server(
        {{ReadHead(),
          Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"),
          Pause(200ms), Send(Created)}});
    TIdSSLHTTP client(nullptr);
    try {
        client.Get(server.Url("/md/x"));
        FAIL() << "a 101 was taken for an answer";
    } catch (const EAnswerLost& error) {
        FAIL() << "a 101 counted as a lost answer: " << error.Message();
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("cannot handle: HTTP/1.1 101 Switching Protocols"));
    }
}

// The server sends a large body in pieces: the whole transfer lasts longer than the ReadTimeout, no gap
// between two pieces does.
TEST_F(SSLHTTPAnswers, ABodyThatKeepsFlowingIsNotCutByTheReadTimeOut) {
    constexpr std::size_t Pieces = 8;
    constexpr std::size_t PieceSize = 128 * 1024;
    const std::string body = VariedText(Pieces * PieceSize);
    TScript script = {ReadHead(), Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n")};
    for (std::size_t piece = 0; piece < Pieces; ++piece) {
        script.push_back(Pause(150ms));
        script.push_back(Send(body.substr(piece * PieceSize, PieceSize)));
    }
    TScriptedTlsServer server({script});
    TIdSSLHTTP client(nullptr);
    client.ReadTimeout = 500;

    const auto start = std::chrono::steady_clock::now();
    TMemoryStream content;
    client.Get(server.Url("/md/document"), content);

    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(client.ReadTimeout));
    EXPECT_EQ(client.Response.ResponseCode(), 200);
    EXPECT_TRUE(client.Response.BodyComplete);
    EXPECT_EQ(content.Size(), static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(StringOf(content.Bytes()) == body) << "the body arrived changed";
}

TEST_F(SSLHTTPAnswers, ABodyCutAfterTheStatusLeavesTheStatusAndMarksTheBodyIncomplete) {
    struct TCase {
        const char* Name;
        TScript Script;
    };
    const std::string part = R"({"transmissionRef)";
    const std::string lengthHead = "HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n";
    const std::string chunkedHead = "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n";
    const TCase cases[] = {
        {"shorter than its length, then closed", {ReadHead(), Send(lengthHead + part), Close()}},
        {"shorter than its length, then silent", {ReadHead(), Send(lengthHead + part), Stall()}},
        {"chunked, closed before the last chunk",
         {ReadHead(), Send(chunkedHead + "11\r\n" + part + "\r\n"), Close()}},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        TScriptedTlsServer server({answer.Script});
        TIdSSLHTTP client(nullptr);
        client.ReadTimeout = 300;
        TMemoryStream content;
        client.Get(server.Url("/md/x"), content);
        EXPECT_EQ(client.Response.ResponseCode(), 201);
        EXPECT_FALSE(client.Response.BodyComplete);
        EXPECT_EQ(StringOf(content.Bytes()), part);
    }
}

TEST_F(SSLHTTPAnswers, ABodyBeyondTheSizeCapIsAnErrorAndOneAtTheCapIsNot) {
    struct TCase {
        const char* Name;
        std::string Answer;
        bool Accepted;
    };
    const std::string atCap = VariedText(1000);
    const std::string beyond = VariedText(1001);
    const std::string chunk = VariedText(400);
    const TCase cases[] = {
        {"at the cap", HttpAnswer("200 OK", atCap), true},
        {"announced beyond it", HttpAnswer("200 OK", beyond), false},
        {"chunked beyond it",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n190\r\n" + chunk + "\r\n190\r\n" + chunk +
             "\r\n190\r\n" + chunk + "\r\n0\r\n\r\n",
         false},
        {"until the end, beyond it", "HTTP/1.1 200 OK\r\n\r\n" + beyond, false},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        TScriptedTlsServer server({{ReadHead(), Send(answer.Answer), Close()}});
        TIdSSLHTTP client(nullptr);
        client.MaxResponseSize = 1000;
        try {
            EXPECT_EQ(client.Get(server.Url("/md/x")), atCap);
            EXPECT_TRUE(answer.Accepted) << "a body beyond the cap was taken";
        } catch (const EAnswerLost& error) {
            ADD_FAILURE() << "a long answer counted as lost: " << error.Message();
        } catch (const Exception& error) {
            EXPECT_FALSE(answer.Accepted) << error.Message();
            EXPECT_THAT(error.Message(), HasSubstr("is longer than this client accepts"));
        }
    }
}

TEST_F(SSLHTTPAnswers, AFailureOnceTheRequestWentOutIsALostAnswer) {
    struct TCase {
        const char* Name;
        std::string Body; // empty: a GET
        TScript Script;
    };
    const std::string body = VariedText(5000);
    const TCase cases[] = {
        {"closed after the body", body, {ReadHead(), ReadBytes(body.size()), Close()}},
        {"silent after the body", body, {ReadHead(), ReadBytes(body.size()), Stall()}},
        {"closed within the status line",
         body,
         {ReadHead(), ReadBytes(body.size()), Send("HTTP/1.1 20"), Close()}},
        {"closed within the headers",
         body,
         {ReadHead(), ReadBytes(body.size()), Send("HTTP/1.1 201 Created\r\nContent-Le"), Close()}},
        {"closed while a 102 was the only answer",
         body,
         {ReadHead(), ReadBytes(body.size()), Send("HTTP/1.1 102 Processing\r\n\r\n"), Close()}},
        {"GET, closed after its head", "", {ReadHead(), Close()}},
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request.Name);
        TScriptedTlsServer server({request.Script});
        TIdSSLHTTP client(nullptr);
        client.ReadTimeout = 300;
        try {
            if (request.Body.empty()) {
                client.Get(server.Url("/md/x"));
            } else {
                PutTo(client, server.Url("/md/x"), request.Body);
            }
            ADD_FAILURE() << "the request returned";
        } catch (const EAnswerLost& error) {
            EXPECT_THAT(error.Message(),
                        HasSubstr("The request reached the server 127.0.0.1:" +
                                  std::to_string(server.Port()) + ", but its answer was lost"));
        } catch (const Exception& error) {
            ADD_FAILURE() << "no lost answer: " << error.Message();
        }
    }
}

TEST_F(SSLHTTPAnswers, AFailureBeforeTheRequestWentOutIsNoLostAnswer) {
    struct TCase {
        const char* Name;
        TScriptedServerOptions Options;
        std::string Expected;
    };
    const TCase cases[] = {
        {"server certificate not trusted", {.Certificate = EServerCertificate::Rogue}, "cannot be trusted"},
        {"client certificate required but none sent",
         {.ClientCertificate = EClientCertificate::Required},
         "refused the TLS session"},
    };
    const std::string body = VariedText(5000);
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.Name);
        TScriptedTlsServer server({{ReadHead(), ReadBytes(body.size()), Send(Created)}}, failure.Options);
        TIdSSLHTTP client(nullptr);
        try {
            PutTo(client, server.Url("/md/x"), body);
            ADD_FAILURE() << "the request returned";
        } catch (const EAnswerLost& error) {
            ADD_FAILURE() << "counted as lost: " << error.Message();
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(failure.Expected));
        }
        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        EXPECT_TRUE(server.Connection(0).Heads.empty());
    }
    TIdSSLHTTP client(nullptr);
    try {
        PutTo(client, "https://127.0.0.1:1/md/x", body);
        ADD_FAILURE() << "nothing listens on port 1";
    } catch (const EAnswerLost& error) {
        ADD_FAILURE() << "counted as lost: " << error.Message();
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("127.0.0.1:1"));
        EXPECT_THAT(error.Message(), Not(HasSubstr("answer was lost")));
    }
}

} // namespace
} // namespace host::test
