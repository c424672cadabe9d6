#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

// The scripted server is what the HTTPS client tests will trust to tell the truth about the wire, so it is
// checked here against a client nobody in this repository wrote: Debian's curl.
namespace host::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

const std::string ContinueResponse = "HTTP/1.1 100 Continue\r\n\r\n";

std::string Response(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

TCommandRun Curl(const std::vector<std::string>& arguments) {
    std::string command = "curl --silent --show-error --http1.1 --noproxy '*' --max-time 60";
    for (const std::string& argument : arguments) {
        command += " " + ShellQuote(argument);
    }
    return RunCommand(command);
}

// A curl upload with "Expect: 100-continue", trusting the test CA and showing the client PFX.
class TExpectContinueUpload {
public:
    explicit TExpectContinueUpload(std::size_t bodySize) : FBody(VariedText(bodySize)) {
        std::ofstream(FDirectory.File("body"), std::ios::binary) << FBody;
    }

    const std::string& Body() const { return FBody; }

    TCommandRun Run(const TScriptedTlsServer& server, std::vector<std::string> extra = {}) const {
        const TTestPki& pki = TTestPki::Shared();
        const std::string port = std::to_string(server.Port());
        std::vector<std::string> arguments = {"--cacert",
                                              pki.CaCertificate.string(),
                                              "--cert-type",
                                              "P12",
                                              "--cert",
                                              pki.ClientPfx.string() + ":" + pki.ClientPfxPassword,
                                              "--resolve",
                                              "localhost:" + port + ":127.0.0.1",
                                              "-H",
                                              "Expect: 100-continue",
                                              "-H",
                                              "Content-Type: application/octet-stream",
                                              "--data-binary",
                                              "@" + FDirectory.File("body")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("https://localhost:" + port + "/upload");
        return Curl(arguments);
    }

private:
    TTempDir FDirectory;
    std::string FBody;
};

TEST(ScriptedTlsServerWithCurl, BodyArrivesOnlyAfterTheInterimResponse) {
    const TExpectContinueUpload upload(5000);
    TScriptedTlsServer server({{ReadHead(), Send(ContinueResponse), ReadBytes(upload.Body().size()),
                                Send(Response("201 Created", "stored"))}},
                              {.ClientCertificate = EClientCertificate::Required});

    const TCommandRun run = upload.Run(server);

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "stored");
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const std::string head = server.Head(0);
    EXPECT_THAT(head, StartsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nExpect: 100-continue\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nContent-Length: 5000\r\n"));
    EXPECT_EQ(server.BytesReceivedBeforeSend(0, 1), head.size());
    EXPECT_EQ(server.ReceivedAfterSend(0, 1), upload.Body());
    EXPECT_EQ(server.Received(0), head + upload.Body());
    const TConnectionRecord record = server.Connection(0);
    EXPECT_TRUE(record.ClientPresentedCertificate);
    EXPECT_EQ(record.ClientSubject, TTestPki::Shared().ClientSubject);
    EXPECT_EQ(record.HandshakeError, "");
    EXPECT_EQ(record.ScriptError, "");
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    EXPECT_THROW(server.BytesReceivedBeforeSend(0, 0), Exception);
    EXPECT_THROW(server.Connection(1), Exception);
}

// The other side of the check above: a body that comes without a 100 shows up before the server's answer.
TEST(ScriptedTlsServerWithCurl, BodySentWithoutWaitingShowsBeforeTheAnswer) {
    const TExpectContinueUpload upload(3000);
    TScriptedTlsServer server(
        {{ReadHead(), ReadBytes(upload.Body().size()), Send(Response("201 Created", "stored"))}});

    const TCommandRun run = upload.Run(server, {"--expect100-timeout", "0.05"});

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_EQ(server.BytesReceivedBeforeSend(0, 2), server.Head(0).size() + upload.Body().size());
    EXPECT_EQ(server.ReceivedAfterSend(0, 2), "");
}

// Bytes that arrive while the server pauses are logged then, not when a later step reads them. Curl gives up
// waiting for the 100 after 50 ms; the server pauses for 2 s, ample for curl to have sent its body by then.
TEST(ScriptedTlsServerWithCurl, BodySentDuringAPauseIsLoggedBeforeTheLaterInterimResponse) {
    const TExpectContinueUpload upload(3000);
    TScriptedTlsServer server({{ReadHead(), Pause(2s), Send(ContinueResponse),
                                ReadBytes(upload.Body().size()), Send(Response("201 Created", "stored"))}});

    const TCommandRun run = upload.Run(server, {"--expect100-timeout", "0.05"});

    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "stored");
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_EQ(server.BytesReceivedBeforeSend(0, 2), server.Head(0).size() + upload.Body().size());
    EXPECT_EQ(server.Connection(0).ScriptError, "");
}

TEST(ScriptedTlsServerWithCurl, ServerRequiringAClientCertificateRefusesCurlWithoutOne) {
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "secret"))}},
                              {.ClientCertificate = EClientCertificate::Required});

    const TCommandRun run = Curl({"--cacert", TTestPki::Shared().CaCertificate.string(), server.Url("/")});

    EXPECT_NE(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "");
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const TConnectionRecord record = server.Connection(0);
    EXPECT_FALSE(record.ClientPresentedCertificate);
    EXPECT_NE(record.HandshakeError, "");
    EXPECT_TRUE(record.Heads.empty());
    EXPECT_EQ(server.Received(0), "");
}

TEST(ScriptedTlsServerWithCurl, CurlTrustingTheTestCaRefusesTheRogueServer) {
    const TTestPki& pki = TTestPki::Shared();
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "rogue"))}},
                              {.Certificate = EServerCertificate::Rogue});

    const TCommandRun refused = Curl({"--cacert", pki.CaCertificate.string(), server.Url("/")});
    const TCommandRun trusting = Curl({"--cacert", pki.RogueCaCertificate.string(), server.Url("/")});

    EXPECT_EQ(refused.ExitCode, 60) << refused.Err; // curl: peer certificate cannot be authenticated
    EXPECT_EQ(trusting.ExitCode, 0) << trusting.Err;
    EXPECT_EQ(trusting.Out, "rogue");
    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    EXPECT_NE(server.Connection(0).HandshakeError, "");
    EXPECT_EQ(server.Received(0), "");
    EXPECT_EQ(server.Connection(1).HandshakeError, "");
}

TEST(ScriptedTlsServerWithCurl, CurlCannotUseTheDamagedPfx) {
    const TTestPki& pki = TTestPki::Shared();
    ASSERT_EQ(pki.DamagedPfxBytes.size(), pki.ClientPfxBytes.size());
    EXPECT_NE(pki.DamagedPfxBytes, pki.ClientPfxBytes);
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "in"))}});

    const TCommandRun run = Curl({"--cacert", pki.CaCertificate.string(), "--cert-type", "P12", "--cert",
                                  pki.DamagedPfx.string() + ":" + pki.ClientPfxPassword, server.Url("/")});

    EXPECT_EQ(run.ExitCode, 58) << run.Err; // curl: problem with the local client certificate
    EXPECT_EQ(run.Out, "");
}

TEST(ScriptedTlsServerWithCurl, PlainServerPlaysTheLastScriptForEveryLaterConnection) {
    TScriptedTlsServer server(
        {{ReadHead(), Send(Response("200 OK", "first"))}, {ReadHead(), Send(Response("200 OK", "again"))}},
        {.Transport = EServerTransport::PlainTcp});

    const TCommandRun first = Curl({server.Url("/1")});
    const TCommandRun second = Curl({server.Url("/2")});
    const TCommandRun third = Curl({server.Url("/3")});

    EXPECT_EQ(first.Out, "first") << first.Err;
    EXPECT_EQ(second.Out, "again") << second.Err;
    EXPECT_EQ(third.Out, "again") << third.Err;
    ASSERT_TRUE(server.WaitForFinishedConnections(3));
    EXPECT_EQ(server.AcceptedConnections(), 3u);
    EXPECT_THAT(server.Head(0), StartsWith("GET /1 HTTP/1.1\r\n"));
    EXPECT_THAT(server.Head(2), StartsWith("GET /3 HTTP/1.1\r\n"));
}

TEST(ScriptedTlsServerWithCurl, CloseWithoutAnAnswerLeavesCurlWithAnEmptyReply) {
    TScriptedTlsServer server({{ReadHead(), Close(), Send(Response("200 OK", "never"))}});

    const TCommandRun run = Curl({"--cacert", TTestPki::Shared().CaCertificate.string(), server.Url("/")});

    EXPECT_EQ(run.ExitCode, 52) << run.Err; // curl: the server replied nothing
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_THAT(server.Head(0), StartsWith("GET / HTTP/1.1\r\n"));
    EXPECT_THROW(server.ReceivedAfterSend(0, 2), Exception);
}

// The server must also come down cleanly while a connection is stalled, which the end of this test does.
TEST(ScriptedTlsServerWithCurl, StalledServerRunsCurlIntoItsTimeOut) {
    TScriptedTlsServer server({{ReadHead(), Stall()}});

    const TCommandRun run =
        Curl({"--cacert", TTestPki::Shared().CaCertificate.string(), "--max-time", "1", server.Url("/")});

    EXPECT_EQ(run.ExitCode, 28) << run.Err; // curl: operation timed out
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    EXPECT_FALSE(server.Connection(0).Finished);
}

TEST(ScriptedTlsServerWithCurl, ReadingUntilTheEndSeesCurlLeave) {
    TScriptedTlsServer server({{ReadHead(), Send(Response("200 OK", "bye")), ReadUntilEnd(30s)}});

    const TCommandRun run = Curl({"--cacert", TTestPki::Shared().CaCertificate.string(), server.Url("/")});

    EXPECT_EQ(run.Out, "bye") << run.Err;
    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    EXPECT_TRUE(server.ClosedByPeer(0));
    EXPECT_EQ(server.Connection(0).ScriptError, "");
}

} // namespace
} // namespace host::test
