// Requests whose head asks the server to accept them before the body comes ("Expect: 100-continue"), as the
// invoice upload sends them: no body byte before the server's word, a refusal that costs only the head, a
// refused expectation answered by the request without it, servers that ignore the expectation, interim
// answers around it, and which failures may leave the upload with the server.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host::test {
namespace {

using namespace std::chrono_literals;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The exact interim answer the scripted servers send: a status line and then the blank line at
// once, with no header lines.
const std::string Continue = "HTTP/1.1 100 Continue\r\n\r\n";

// Builds a body of exactly size bytes. It grows the opening tag in 14-byte steps until it reaches
// size - 10, cuts or pads it with spaces to that length, and adds the 10-byte closing tag. For
// example, size 2048 grows from 9 bytes until it passes 2038, is cut back to 2038, and ends at
// 2048. Every caller here passes at least 1024.
std::string Invoice(std::size_t size) {
    std::string body = "<invoice>";
    while (body.size() < size - 10) {
        body += "<line>x</line>";
    }
    body.resize(size - 10, ' ');
    return body + "</invoice>";
}

class ExpectContinue : public testing::Test {
protected:
    // Each test builds this member before any client and keeps it until the test ends.
    const TTrustedTestCa FTrust;

    // An upload the way the Box operations send it: a multipart body behind the expectation.
    static void Upload(TIdSSLHTTP& client, const std::string& url, const std::string& body, TStream& answer) {
        // Upload turns the expectation on, but the caller's Expectation.Wait and ReadTimeout stay
        // as they were set before the call.
        client.Expectation.Continue = true;
        client.Request.ContentType = "multipart/form-data; boundary=b";
        TMemoryStream source(BytesOf(body));
        // The answer stream gets the response body. Failures come out of DoRequest as exceptions,
        // which the tests below catch where they expect them.
        client.DoRequest("POST", url, &source, &answer, {});
    }
};

TEST_F(ExpectContinue, NoBodyByteLeavesBeforeTheServerSaidContinue) {
    const std::string body = Invoice(20 * 1024);
    // The script's steps are counted from 0, so step 2 is the Send of the 100. The 200ms pause
    // before it gives the client time in which any early body byte would reach the server.
    TScriptedTlsServer server(
        {{ReadHead(), Pause(200ms), Send(Continue), ReadBytes(body.size()),
          Send(HttpAnswer("201 Created", R"({"transmissionReference":"T-1"})")), ReadUntilEnd(5s)}});
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    Upload(client, server.Url("/md/ela/uploads"), body, answer);

    EXPECT_EQ(client.Response.ResponseCode(), 201);
    EXPECT_EQ(StringOf(answer.Bytes()), R"({"transmissionReference":"T-1"})");
    EXPECT_EQ(client.Outcome().End, TExchangeOutcome::Answered);
    EXPECT_EQ(client.Outcome().BodyBytesSent, body.size());
    EXPECT_FALSE(client.Outcome().ExpectationRefused);
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const std::string head = server.Head(0);
    // Everything the server read before step 2 is exactly the head, so no body byte arrived during
    // the pause. The next line shows the body came whole after the 100 and nothing else came with
    // it.
    EXPECT_EQ(server.BytesReceivedBeforeSend(0, 2), head.size());
    EXPECT_EQ(server.ReceivedAfterSend(0, 2), body);
    EXPECT_THAT(head, StartsWith("POST /md/ela/uploads HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(server.Port()) + "\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
    EXPECT_THAT(head, EndsWith("\r\nExpect: 100-continue\r\n\r\n"));
    // ReadUntilEnd keeps the server reading for up to 5s, so the connection's end is seen as the
    // client's own close.
    EXPECT_TRUE(server.ClosedByPeer(0));
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

// Both paths write their heads alike: the handshake's head is the ordinary head, query and port included,
// with the expectation as its last line.
TEST_F(ExpectContinue, TheHandshakeHeadIsTheOrdinaryHeadWithTheExpectationLast) {
    const std::string body = Invoice(2048);
    // The first script serves the loop's first pass, which has no expectation. The second sends
    // the 100 for the pass that asks for it, so the order of {false, true} must match the order of
    // the scripts.
    TScriptedTlsServer server(
        {{ReadHead(), ReadBytes(body.size()), Send(HttpAnswer("201 Created", "{}"))},
         {ReadHead(), Send(Continue), ReadBytes(body.size()), Send(HttpAnswer("201 Created", "{}"))}});
    const std::string url = server.Url("/md/ela/uploads?mode=test&note=a%20b");
    for (const bool handshake : {false, true}) {
        TIdSSLHTTP client(nullptr);
        client.Request.ContentType = "multipart/form-data; boundary=b";
        client.Expectation.Continue = handshake;
        TMemoryStream source(BytesOf(body));
        TMemoryStream answer;
        client.DoRequest("POST", url, &source, &answer, {});
        EXPECT_EQ(client.Response.ResponseCode(), 201);
    }

    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    const std::string ordinary = server.Head(0);
    EXPECT_THAT(ordinary,
                StartsWith("POST /md/ela/uploads?mode=test&note=a%20b HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(server.Port()) + "\r\n"));
    EXPECT_THAT(ordinary, EndsWith("\r\nConnection: close\r\n\r\n"));
    // Dropping the ordinary head's final CRLF and appending the Expect line must give the
    // handshake head exactly. For example, "...Connection: close\r\n\r\n" becomes "...Connection:
    // close\r\nExpect: 100-continue\r\n\r\n".
    EXPECT_EQ(server.Head(1), ordinary.substr(0, ordinary.size() - 2) + "Expect: 100-continue\r\n\r\n");
    // The second connection carried the head and the body and nothing more.
    EXPECT_EQ(server.Received(1), server.Head(1) + body);
}

TEST_F(ExpectContinue, AnImmediateRefusalCostsOnlyTheHeadAndIsNotRetried) {
    const std::string error = R"({"errors":[{"internalMessage":"auth","userMessage":"Login"}]})";
    // After the 401, the server keeps reading for 500ms, so a body sent late would still be
    // counted in Received(0).
    TScriptedTlsServer server(
        {{ReadHead(), Send(HttpAnswer("401 Unauthorized", error)), ReadUntilEnd(500ms)}});
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    Upload(client, server.Url("/md/ela/uploads"), Invoice(4096), answer);

    EXPECT_EQ(client.Response.ResponseCode(), 401);
    EXPECT_EQ(StringOf(answer.Bytes()), error);
    EXPECT_EQ(client.Outcome().End, TExchangeOutcome::AnsweredBeforeBody);
    EXPECT_EQ(client.Outcome().BodyBytesSent, 0u);
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    // Only the head reached the server, and the single accepted connection shows the refusal was
    // not answered by a second try.
    EXPECT_EQ(server.Received(0), server.Head(0));
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

// The server refuses the expectation, not the request: within the same call the request goes once more
// without it, on a new connection, and the caller sees only the second answer.
TEST_F(ExpectContinue, ARefusedExpectationSendsTheRequestAgainWithoutIt) {
    const std::string body = Invoice(2048);
    // The second script has no Send of a 100. It reads the body straight after the head, as a
    // request without the expectation sends it.
    TScriptedTlsServer server(
        {{ReadHead(), Send(HttpAnswer("417 Expectation Failed", R"({"refused":"expect"})")),
          ReadUntilEnd(500ms)},
         {ReadHead(), ReadBytes(body.size()), Send(HttpAnswer("201 Created", R"({"id":"T-3"})"))}});
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    Upload(client, server.Url("/md/ela/uploads"), body, answer);

    EXPECT_EQ(client.Response.ResponseCode(), 201);
    EXPECT_EQ(StringOf(answer.Bytes()), R"({"id":"T-3"})");
    EXPECT_TRUE(client.Outcome().ExpectationRefused);
    EXPECT_EQ(client.Outcome().End, TExchangeOutcome::Answered);
    EXPECT_EQ(client.Outcome().BodyBytesSent, body.size());
    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    // The refused attempt cost only its head. The second connection got a head without "Expect:"
    // followed by the whole body.
    EXPECT_EQ(server.Received(0), server.Head(0));
    EXPECT_THAT(server.Head(1), Not(HasSubstr("Expect:")));
    EXPECT_EQ(server.Received(1).substr(server.Head(1).size()), body);
    EXPECT_EQ(server.AcceptedConnections(), 2u);
}

// A server or proxy that ignores "Expect" and waits for the body gets it after the expectation's wait.
TEST_F(ExpectContinue, AServerThatIgnoresTheExpectationGetsTheBodyAfterAWait) {
    const std::string body = Invoice(20 * 1024);
    TScriptedTlsServer server({{ReadHead(), ReadBytes(body.size()), Send(HttpAnswer("201 Created", "{}"))}});
    TIdSSLHTTP client(nullptr);
    // The 5000 read timeout lies well above the 1000ms expectation wait, which the next line
    // fixes, so the client waits out the expectation before a read timeout could end the exchange.
    client.ReadTimeout = 5000;
    ASSERT_EQ(client.Expectation.Wait, 1000ms);
    TMemoryStream answer;
    Upload(client, server.Url("/md/ela/uploads"), body, answer);

    EXPECT_EQ(client.Response.ResponseCode(), 201);
    EXPECT_EQ(StringOf(answer.Bytes()), "{}");
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const std::string head = server.Head(0);
    EXPECT_THAT(head, HasSubstr("\r\nExpect: 100-continue\r\n"));
    EXPECT_EQ(server.Received(0), head + body);
    // The body came after a wait for the interim answer, not at once with the head.
    const auto events = server.Connection(0).Events;
    // Adds up the bytes of each receive event. The first event that takes the total past the
    // head's size holds the first body byte. For example, a 300-byte head at t0 and the body at
    // t0+1000ms gives 1000ms, which meets the 500ms bound.
    std::size_t received = 0;
    for (const auto& event : events) {
        received += event.Bytes.size();
        if (received > head.size()) {
            EXPECT_GE(event.Time - events.front().Time, 500ms);
            break;
        }
    }
}

TEST_F(ExpectContinue, InterimAnswersAroundTheHandshakeAreSkipped) {
    struct TCase {
        const char* Name;
        TScript Script;
        // ContinueStep 0 means "no 100 in this script", because step 0 is always the ReadHead.
        std::size_t ContinueStep; // the step that sends the 100; no body byte may come before it
        int FinalCode;
        bool BodySent;
    };
    const std::string body = Invoice(8 * 1024);
    const std::string processing = "HTTP/1.1 102 Processing\r\n\r\n";
    const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
    const std::string created = HttpAnswer("201 Created", R"({"transmissionReference":"T-2"})");
    const TCase cases[] = {
        {"102 before the 100",
         {ReadHead(), Send(processing), Pause(50ms), Send(Continue), ReadBytes(body.size()), Send(created)},
         3,
         201,
         true},
        {"103 with headers before the 100",
         {ReadHead(), Send(hints), Pause(50ms), Send(Continue), ReadBytes(body.size()), Send(created)},
         3,
         201,
         true},
        {"102 and 103 after the body",
         {ReadHead(), Send(Continue), ReadBytes(body.size()), Send(processing + hints), Pause(50ms),
          Send(created)},
         1,
         201,
         true},
        {"102, then a refusal",
         {ReadHead(), Send(processing), Pause(50ms), Send(HttpAnswer("401 Unauthorized", "{}")),
          ReadUntilEnd(500ms)},
         0,
         401,
         false},
    };
    for (const auto& exchange : cases) {
        SCOPED_TRACE(exchange.Name);
        TScriptedTlsServer server({exchange.Script});
        TIdSSLHTTP client(nullptr);
        TMemoryStream answer;
        Upload(client, server.Url("/md/ela/uploads"), body, answer);
        EXPECT_EQ(client.Response.ResponseCode(), exchange.FinalCode);
        // The Link line of the 103 must not show up among the final answer's headers.
        EXPECT_EQ(client.Response.HeaderValue("Link"), "");
        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        const std::string head = server.Head(0);
        // In the refusal case the server must have received only the head, because it never sent a
        // 100.
        EXPECT_EQ(server.Received(0), head + (exchange.BodySent ? body : ""));
        if (exchange.ContinueStep != 0) {
            // In each script that sends a 100, the bytes read before that step are exactly the
            // head, whatever interim answers came before it.
            EXPECT_EQ(server.BytesReceivedBeforeSend(0, exchange.ContinueStep), head.size());
        }
    }
}

TEST_F(ExpectContinue, ASwitchOfProtocolsOnTheHandshakeIsAnErrorAndTheBodyStays) {
    TScriptedTlsServer server({{ReadHead(), Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"),
                                ReadUntilEnd(500ms)}});
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    // Handlers are tried in order, so EAnswerLost is checked before the general Exception handler.
    // The 101 must surface as an error that quotes the status line and is not a lost answer.
    try {
        Upload(client, server.Url("/md/ela/uploads"), Invoice(2048), answer);
        FAIL() << "a 101 was taken for an answer";
    } catch (const EAnswerLost& error) {
        FAIL() << "a 101 counted as a lost answer: " << error.Message();
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("101 Switching Protocols"));
    }
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    // The server got only the head, so the body never left the client.
    EXPECT_EQ(server.Received(0), server.Head(0));
}

// Only a failure once body bytes left may mean the Box has the invoice; one before cannot.
TEST_F(ExpectContinue, AFailureAfterTheBodyLeftIsALostAnswerAndOneBeforeIsNot) {
    struct TCase {
        const char* Name;
        TScript Script;
        TScriptedServerOptions Options;
        bool Lost;
    };
    const std::string body = Invoice(64 * 1024);
    // The 64 KiB body keeps the client writing when the "closed while the body went out" server
    // stops after 1000 bytes. The certificate case fails before any head, so that server records
    // no heads.
    const TCase cases[] = {
        {"closed after the body", {ReadHead(), Send(Continue), ReadBytes(body.size()), Close()}, {}, true},
        {"silent after the body", {ReadHead(), Send(Continue), ReadBytes(body.size()), Stall()}, {}, true},
        {"closed while the body went out", {ReadHead(), Send(Continue), ReadBytes(1000), Close()}, {}, true},
        {"no 100, body after the wait, then closed", {ReadHead(), ReadBytes(body.size()), Close()}, {}, true},
        {"closed right after the head", {ReadHead(), Close()}, {}, false},
        {"client certificate required but none sent",
         {ReadHead(), Send(Continue), ReadBytes(body.size()), Send(HttpAnswer("201 Created", "{}"))},
         {.ClientCertificate = EClientCertificate::Required},
         false},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.Name);
        TScriptedTlsServer server({failure.Script}, failure.Options);
        TIdSSLHTTP client(nullptr);
        // The short read timeout and expectation wait keep the stall and no-100 cases within a
        // fraction of a second.
        client.ReadTimeout = 300;
        client.Expectation.Wait = 200ms;
        TMemoryStream answer;
        try {
            Upload(client, server.Url("/md/ela/uploads"), body, answer);
            ADD_FAILURE() << "the upload returned";
        } catch (const EAnswerLost& error) {
            EXPECT_TRUE(failure.Lost) << error.Message();
            EXPECT_THAT(error.Message(), HasSubstr("but its answer was lost"));
        } catch (const Exception& error) {
            EXPECT_FALSE(failure.Lost) << error.Message();
        }
        // In every case where the answer is not lost, the server received at most the head: zero
        // bytes when no head came at all.
        if (!failure.Lost) {
            ASSERT_TRUE(server.WaitForFinishedConnections(1));
            EXPECT_EQ(server.Received(0).size(),
                      server.Connection(0).Heads.empty() ? 0 : server.Head(0).size());
        }
    }
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    try {
        // Nothing listens on port 1, so the connection is refused before any byte is sent. The
        // error must name the host and port and must not count as a lost answer.
        Upload(client, "https://127.0.0.1:1/md/ela/uploads", body, answer);
        ADD_FAILURE() << "nothing listens on port 1";
    } catch (const EAnswerLost& error) {
        ADD_FAILURE() << "a refused connection counted as lost: " << error.Message();
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("127.0.0.1:1"));
    }
}

// The status is the Box's answer even when the body breaks off: a 201 means the upload was taken.
TEST_F(ExpectContinue, ABodyCutAfterTheFinalStatusLeavesTheStatus) {
    const std::string body = Invoice(4096);
    // The answer announces 100 body bytes but sends only these 17 before closing. The call is not
    // inside a try block, so a throw would fail the test; the status and the partial body must
    // come back instead.
    const std::string part = R"({"transmissionRef)";
    TScriptedTlsServer server(
        {{ReadHead(), Send(Continue), ReadBytes(body.size()),
          Send("HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n" + part), Close()}});
    TIdSSLHTTP client(nullptr);
    TMemoryStream answer;
    Upload(client, server.Url("/md/ela/uploads"), body, answer);
    EXPECT_EQ(client.Response.ResponseCode(), 201);
    EXPECT_FALSE(client.Response.BodyComplete);
    EXPECT_EQ(StringOf(answer.Bytes()), part);
}

TEST_F(ExpectContinue, AFailureAfterTheHeadClosesTheConnectionAndPropagates) {
    // The server reads the head and then says nothing, so only the 300 read timeout ends the
    // upload. The answer stream must stay empty.
    TScriptedTlsServer server({{ReadHead(), Stall()}});
    TIdSSLHTTP client(nullptr);
    client.ReadTimeout = 300;
    TMemoryStream answer;
    EXPECT_THROW(Upload(client, server.Url("/md/ela/uploads"), Invoice(1024), answer), Exception);
    EXPECT_EQ(answer.Size(), 0);
}

} // namespace
} // namespace host::test
