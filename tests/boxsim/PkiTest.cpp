/*
 * Checks the client PFX that TPki writes in its current and legacy forms. One parameterized test
 * runs `openssl pkcs12 -info` on it with the legacy provider and looks for each expected algorithm
 * name in the output. It then compares the exit code of the same command without -legacy. A second
 * test points curl at a running simulator with the legacy PFX, first with the default OpenSSL
 * setup and then with a configuration that switches the legacy provider on.
 */
#include "BoxsimFixture.hpp"

namespace boxsim::test {
namespace {

struct TPfxForm {
    const char* Name;
    std::vector<std::string> PkiOptions;
    std::vector<std::string> Algorithms; // as `openssl pkcs12 -info` names them
    // The legacy form's RC2 encryption cannot be read without the legacy provider, so that form
    // expects exit code 1 here while the current form expects 0.
    int ExitWithoutLegacyProvider;       // of `openssl pkcs12 -info` without -legacy
};

class PfxFormTest : public testing::TestWithParam<TPfxForm> {
protected:
    // Reads only the certificate structure, with no keys and no printed PEM, using the client
    // password, and appends -legacy on request.
    TRunResult PfxInfo(const TPki& pki, bool legacyProvider) {
        std::vector<std::string> argv{
            "openssl",       "pkcs12",  "-info",
            "-nokeys",       "-noout",  "-in",
            pki.ClientPfx(), "-passin", std::string("pass:") + TPki::ClientPassword};
        if (legacyProvider) {
            argv.push_back("-legacy");
        }
        return test::Run(argv, FScratch);
    }

    host::test::TTempDir FScratch;
};

TEST_P(PfxFormTest, ClientPfxUsesTheAlgorithmsOfItsForm) {
    const TPki pki{FScratch, "pki", GetParam().PkiOptions};
    const TRunResult info = PfxInfo(pki, true);
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    for (const std::string& algorithm : GetParam().Algorithms) {
        // Stdout and stderr are searched together, so a name counts wherever openssl prints it.
        EXPECT_NE((info.Out + info.Err).find(algorithm), std::string::npos) << algorithm << "\n" << info.Err;
    }
    EXPECT_EQ(PfxInfo(pki, false).ExitCode, GetParam().ExitWithoutLegacyProvider);
}

INSTANTIATE_TEST_SUITE_P(Forms, PfxFormTest,
                         testing::Values(TPfxForm{"Current", {}, {"AES-256-CBC", "MAC: sha256"}, 0},
                                         TPfxForm{"Legacy",
                                                  {"--legacy"},
                                                  {"pbeWithSHA1And40BitRC2-CBC",
                                                   "pbeWithSHA1And3-KeyTripleDES-CBC", "MAC: sha1"},
                                                  1}),
                         [](const testing::TestParamInfo<TPfxForm>& info) { return info.param.Name; });

// Debian's curl reads RC2 only when its OpenSSL configuration switches the legacy provider on; with it, the
// legacy PFX authenticates like any other.
TEST(LegacyPfxTest, AuthenticatesOnceCurlsOpenSslHasTheLegacyProvider) {
    const host::test::TTempDir scratch;
    const TPki pki{scratch, "pki", {"--legacy"}};
    TBoxsim boxsim{pki};
    std::vector<std::string> request = BoxClient(pki);
    request.push_back(boxsim.BaseUrl() + "ela/downloads");

    const TCurlResult unreadable = Curl(request, scratch);
    // Exit code 58 is curl's local client certificate error: without the legacy provider the
    // RC2-protected PFX cannot be opened.
    EXPECT_EQ(unreadable.ExitCode, 58) << "curl: problem with the local client certificate\n"
                                       << unreadable.Trace;

    const std::string configuration = scratch.File("openssl-legacy.cnf");
    // Once providers are listed explicitly, the default one must be named too, or only the legacy
    // provider would be active.
    WriteFile(configuration, "openssl_conf = init\n[init]\nproviders = providers\n"
                             "[providers]\ndefault = on\nlegacy = on\n[on]\nactivate = 1\n");
    // Only this second call gets OPENSSL_CONF, so the first call shows the failure without it.
    const TCurlResult read = Curl(request, scratch, {"OPENSSL_CONF=" + configuration});
    EXPECT_EQ(read.Status, 200) << read.Trace;
    // An empty JSON list means no downloads are waiting, and the 200 shows the legacy certificate
    // was accepted.
    EXPECT_EQ(read.Body, "[]");
    EXPECT_EQ(boxsim.Stop(), 0);
}

} // namespace
} // namespace boxsim::test
