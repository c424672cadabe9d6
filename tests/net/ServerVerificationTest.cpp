// The server's certificate checked against the system's CA directory and the host's own trusted CAs: chain
// and name.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace host::test {
namespace {

using testing::HasSubstr;

// Points the system's CA directory at a hashed directory of this test's own while it lives.
class TSystemCaDirectory {
public:
    // Copies each certificate under its own file name, rehashes the directory so OpenSSL's
    // hashed-name lookup finds them, and only then sets SSL_CERT_DIR. An empty list leaves a
    // directory that trusts no CA. Two certificates with the same file name make copy_file fail,
    // since by default it refuses to overwrite.
    explicit TSystemCaDirectory(const std::vector<std::filesystem::path>& certificates) {
        for (const auto& certificate : certificates) {
            std::filesystem::copy_file(certificate, FDirectory.Path() / certificate.filename());
        }
        // If rehash fails, the exception comes before the variable is set, so the environment
        // stays as it was.
        const TCommandRun rehash = RunCommand("openssl rehash " + ShellQuote(FDirectory.Path().string()));
        if (rehash.ExitCode != 0) {
            throw Exception("openssl rehash failed: " + rehash.Err);
        }
        FVariable.emplace("SSL_CERT_DIR", FDirectory.Path().string());
    }
    TSystemCaDirectory(const TSystemCaDirectory&) = delete;
    TSystemCaDirectory& operator=(const TSystemCaDirectory&) = delete;

private:
    TTempDir FDirectory;
    // Kept optional so the variable is set only once the directory is complete. Declared after
    // FDirectory, so it is destroyed first and the variable ends while the directory still exists.
    std::optional<TScopedEnvironment> FVariable;
};

// Empty: the request went through; else what the refusal must say.
std::string Outcome(const std::string& url) {
    // A fresh client for each call, so no session or state carries over from one case to the next.
    // Only `Exception` is turned into a refusal; any other error ends the test.
    TIdSSLHTTP client(nullptr);
    try {
        client.Get(url);
        return "";
    } catch (const Exception& error) {
        return error.Message();
    }
}

std::string UrlOf(const std::string& host, const TScriptedTlsServer& server) {
    return "https://" + host + ":" + std::to_string(server.Port()) + "/md/";
}

TEST(ServerVerification, TheSystemCaDirectoryAndTheHostsCasAreTrustedForTheRightNamesOnly) {
    const TTestPki& pki = TTestPki::Shared();
    struct TCase {
        const char* Name;
        std::vector<std::filesystem::path> SystemCas;
        bool HostTrustsTestCa;
        EServerCertificate Server;
        const char* Host; // "127.1" reaches the server under a name its certificate does not carry
        const char* Refusal;
    };
    const TCase cases[] = {
        {"CA in the system directory",
         {pki.CaCertificate},
         false,
         EServerCertificate::Trusted,
         "127.0.0.1",
         ""},
        {"by its DNS name", {pki.CaCertificate}, false, EServerCertificate::Trusted, "localhost", ""},
        {"under a name not in its certificate",
         {pki.CaCertificate},
         false,
         EServerCertificate::Trusted,
         "127.1",
         "cannot be trusted: hostname mismatch"},
        {"of an unknown CA",
         {pki.CaCertificate},
         false,
         EServerCertificate::Rogue,
         "127.0.0.1",
         "cannot be trusted"},
        {"CA in neither place",
         {pki.RogueCaCertificate},
         false,
         EServerCertificate::Trusted,
         "127.0.0.1",
         "cannot be trusted"},
        {"CA trusted by the host",
         {pki.RogueCaCertificate},
         true,
         EServerCertificate::Trusted,
         "127.0.0.1",
         ""},
        {"host's CA under a wrong name",
         {},
         true,
         EServerCertificate::Trusted,
         "127.1",
         "cannot be trusted: hostname mismatch"},
    };
    // Each case builds its own CA directory, host trust and server. They are destroyed at the end
    // of the iteration in reverse order, so no case sees another's trust.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const TSystemCaDirectory system(test.SystemCas);
        // Constructed only when the case sets HostTrustsTestCa, and it lasts until the request of
        // that case is done.
        std::optional<TTrustedTestCa> hostTrust;
        if (test.HostTrustsTestCa) {
            hostTrust.emplace();
        }
        TScriptedServerOptions options;
        options.Certificate = test.Server;
        // With no client certificate requested, the only thing a case varies is how the client
        // judges the server.
        options.ClientCertificate = EClientCertificate::NotRequested;
        TScriptedTlsServer server({{ReadHead(), Send(HttpAnswer("200 OK", "{}"))}}, options);
        const std::string outcome = Outcome(UrlOf(test.Host, server));
        // An empty Refusal demands success. Otherwise a substring match is used, so "cannot be
        // trusted" also accepts any more detailed refusal, such as a hostname mismatch.
        if (*test.Refusal == '\0') {
            EXPECT_EQ(outcome, "");
        } else {
            EXPECT_THAT(outcome, HasSubstr(test.Refusal));
        }
    }
}

} // namespace
} // namespace host::test
