/*
 * Tests how the simulator's Box port admits or refuses requests, judged by client certificate,
 * basic-auth user and the X-CLIENT-ID header. A parameterized suite builds each case's curl
 * arguments with ClientFor, asks for ela/downloads, and checks the status, the JSON content type,
 * the internal error message, and that a Basic challenge comes only with a 401. The fixed tests
 * cover full credentials, a certificate from a foreign CA failing the TLS handshake, the server
 * certificate's names, session resumption, and unknown paths and methods.
 */
#include "BoxsimFixture.hpp"

namespace boxsim::test {
namespace {

// One refusal case: Status is the HTTP code expected, InternalMessage the text ErrorMessage() must
// return, and Name becomes the test's name.
struct TAccessCase {
    const char* Name;
    bool WithCertificate;
    std::string User;
    std::string ClientIdHeader; // empty: none sent
    long Status;
    const char* InternalMessage;
};

class AccessTest : public TBoxsimTest, public testing::WithParamInterface<TAccessCase> {};

// The suite CA is always trusted; certificate, --user and header are added only when the case has
// them, so an empty User sends no credentials at all.
std::vector<std::string> ClientFor(const TPki& pki, const TAccessCase& access) {
    std::vector<std::string> client{"--cacert", pki.Ca()};
    if (access.WithCertificate) {
        client.insert(client.end(),
                      {"--cert-type", "P12", "--cert", pki.ClientPfx() + ":" + TPki::ClientPassword});
    }
    if (!access.User.empty()) {
        client.insert(client.end(), {"--user", access.User});
    }
    if (!access.ClientIdHeader.empty()) {
        client.insert(client.end(), {"--header", "X-CLIENT-ID: " + access.ClientIdHeader});
    }
    return client;
}

// The "user:password" form that curl's --user option takes.
const std::string GoodUser = std::string(TBoxsim::Username) + ":" + TBoxsim::Password;

TEST_P(AccessTest, RefusesWithTheBoxErrorBody) {
    const TAccessCase& access = GetParam();
    StartBoxsim();
    const TCurlResult result = BoxAs(ClientFor(*SuitePki, access), "ela/downloads");
    ASSERT_EQ(result.ExitCode, 0) << result.Trace;
    EXPECT_EQ(result.Status, access.Status);
    EXPECT_NE(result.Headers.find("Content-Type: application/json"), std::string::npos) << result.Headers;
    EXPECT_EQ(result.ErrorMessage(), access.InternalMessage);
    // A Basic challenge is expected exactly on 401; the 403 refusals for a missing certificate or
    // a bad client id must not send one.
    const bool basicChallenge = result.Headers.find("WWW-Authenticate: Basic") != std::string::npos;
    EXPECT_EQ(basicChallenge, access.Status == 401);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AccessTest,
    testing::Values(TAccessCase{"NoClientCertificate", false, GoodUser, TBoxsim::ClientId, 403,
                                "no client certificate"},
                    TAccessCase{"WrongPassword", true, std::string(TBoxsim::Username) + ":falsch",
                                TBoxsim::ClientId, 401, "authentication failed"},
                    TAccessCase{"WrongUser", true, std::string("other:") + TBoxsim::Password,
                                TBoxsim::ClientId, 401, "authentication failed"},
                    TAccessCase{"NoCredentials", true, "", TBoxsim::ClientId, 401, "authentication failed"},
                    TAccessCase{"WrongClientId", true, GoodUser, "client-4712", 403, "unknown X-CLIENT-ID"},
                    TAccessCase{"NoClientId", true, GoodUser, "", 403, "unknown X-CLIENT-ID"}),
    [](const testing::TestParamInfo<TAccessCase>& info) { return info.param.Name; });

// With BoxClient's full credentials on a fresh simulator, nothing is waiting, so the download list
// is an empty JSON array.
TEST_F(AccessTest, FullCredentialsAreServed) {
    StartBoxsim();
    const TCurlResult result = Box("ela/downloads");
    EXPECT_EQ(result.Status, 200) << result.Body;
    EXPECT_EQ(result.Body, "[]");
}

// This PKI is made in the test's scratch folder under "stranger"; its client certificate is not
// signed by the suite CA the simulator was started with.
TEST_F(AccessTest, CertificateOfAnotherCaFailsTheHandshake) {
    const TPki stranger{FScratch, "stranger"};
    StartBoxsim();
    const std::vector<std::string> client{"--cacert",    SuitePki->Ca(),
                                          "--cert-type", "P12",
                                          "--cert",      stranger.ClientPfx() + ":" + TPki::ClientPassword,
                                          "--user",      GoodUser,
                                          "--header",    std::string("X-CLIENT-ID: ") + TBoxsim::ClientId};
    const TCurlResult result = BoxAs(client, "ela/downloads");
    EXPECT_NE(result.ExitCode, 0);
    // A status of 0 means curl saw no HTTP response line at all.
    EXPECT_EQ(result.Status, 0) << "no HTTP answer may come over a refused handshake";
}

TEST_F(AccessTest, ServerCertificateNamesLocalhostAndTheLoopbackAddress) {
    StartBoxsim();
    std::string byName = FBoxsim->BaseUrl();
    byName.replace(byName.find("127.0.0.1"), 9, "localhost");
    // curl checks the name against the subjectAltName; both spellings must pass verification.
    EXPECT_EQ(Box(byName + "ela/downloads").Status, 200);
    EXPECT_EQ(Box("ela/downloads").Status, 200);
}

TEST_F(AccessTest, ClientThatResumesIsNotAskedForItsCertificateAgain) {
    StartBoxsim();
    // Two requests from one curl process, each on its own connection: the second handshake may resume.
    std::vector<std::string> argv{"curl",      "--silent", "--verbose",        "--output",
                                  "/dev/null", "--header", "Connection: close"};
    const std::vector<std::string> client = BoxClient(*SuitePki);
    argv.insert(argv.end(), client.begin(), client.end());
    // curl's URL globbing turns "[1-2]" into two requests, n=1 and n=2, made by the same process.
    argv.push_back(FBoxsim->BaseUrl() + "ela/downloads?n=[1-2]");
    const TRunResult run = boxsim::test::Run(argv, FScratch);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Counts occurrences of a marker in curl's verbose trace on standard error; the search resumes
    // one past each hit.
    const auto count = [&](const std::string& needle) {
        std::size_t found = 0;
        for (auto at = run.Err.find(needle); at != std::string::npos; at = run.Err.find(needle, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("< HTTP/1.1 200"), 2u) << run.Err;
    EXPECT_EQ(count("* Connected to"), 2u) << "each request on its own connection";
    // "Request CERT" is curl's trace of the server asking for a client certificate, so seeing it
    // once means the second connection resumed without being asked again.
    EXPECT_EQ(count("Request CERT"), 1u) << "the second handshake resumes the first session";
}

TEST_F(AccessTest, UnknownPathsAndMethodsAreRefused) {
    StartBoxsim();
    EXPECT_EQ(Box("ela/nothing").Status, 404);
    // An existing path with a method it does not take gives 405, not the 404 of an unknown path.
    EXPECT_EQ(Box("ela/downloads", {"--request", "DELETE"}).Status, 405);
    std::string outside = FBoxsim->BaseUrl();
    // 4 is the length of "/md/"; the last "/md/" in the base URL is replaced, so the same request
    // lands outside the served prefix.
    outside.replace(outside.rfind("/md/"), 4, "/other/");
    EXPECT_EQ(Box(outside + "ela/downloads").Status, 404);
}

} // namespace
} // namespace boxsim::test
