// Client certificates in the PKCS#12 forms in use, the older RC2/3DES one included, given as bytes or as a
// file, and how unusable ones are reported.
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/SSLHTTP.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each failure case expects one of these texts and forbids the other, so a wrong password is never
// reported as damage, and damage never as a wrong password.
const std::string DamagedText = "The client certificate is damaged or is no PKCS#12 (.pfx) file";
const std::string PasswordText = "The certificate password does not open the client certificate";

// Redirects stderr into the captured output, so openssl's error text reaches the constructor's
// exception.
std::string OpenSsl(const std::string& arguments) {
    return "openssl " + arguments + " 2>&1";
}

// The test client's certificate as Debian's openssl writes it with -legacy: the certificates under RC2, the
// key under 3DES, a SHA-1 MAC.
class TLegacyPfx {
public:
    // Builds the file from the shared test certificate, key and CA certificate with the test
    // password, so both forms open with that same password. Throws if openssl fails.
    TLegacyPfx() : FFile(FDirectory.Path() / "legacy.pfx") {
        const TTestPki& pki = TTestPki::Shared();
        const TCommandRun run = RunCommand(
            OpenSsl("pkcs12 -export -legacy -in " + ShellQuote(pki.ClientCertificate.string()) + " -inkey " +
                    ShellQuote(pki.ClientKey.string()) + " -certfile " +
                    ShellQuote(pki.CaCertificate.string()) + " -out " + ShellQuote(FFile.string()) +
                    " -passout " + ShellQuote("pass:" + pki.ClientPfxPassword)));
        if (run.ExitCode != 0) {
            throw Exception("openssl wrote no legacy PFX: " + run.Out);
        }
    }

    const std::filesystem::path& File() const noexcept { return FFile; }
    TBytes Bytes() const { return BytesOf(ReadTextFile(FFile)); }
    // Whether openssl reads the file with its current algorithms alone, as it cannot a file of the old form.
    bool ReadableWithoutLegacyAlgorithms() const {
        // Exit code 0 means openssl read the file with its default algorithms.
        return RunCommand(OpenSsl("pkcs12 -noout -in " + ShellQuote(FFile.string()) + " -passin " +
                                  ShellQuote("pass:" + TTestPki::Shared().ClientPfxPassword)))
                   .ExitCode == 0;
    }

private:
    // Declared before FFile because members start in declaration order, and FFile's path is built
    // from this directory.
    TTempDir FDirectory;
    std::filesystem::path FFile;
};

// A client certificate handed over the one way or the other.
enum class EHandOver { Bytes, File };

// The bytes case sets only CertData. The file case writes the bytes out and sets only CertFile.
// The password is set either way.
void UseCertificate(TIdSSLHTTP& client, EHandOver handOver, const TBytes& pfx,
                    const std::filesystem::path& file, const std::string& password) {
    if (handOver == EHandOver::Bytes) {
        client.CertData = pfx;
    } else {
        WriteTextFile(file, StringOf(pfx));
        client.CertFile = file.string();
    }
    client.CertPassword = password;
}

class ClientCertificates : public testing::Test {
protected:
    const TTrustedTestCa FTrust;
    const TLegacyPfx FLegacy;
    const TTempDir FFiles;
};

TEST_F(ClientCertificates, ALegacyPfxOpensAndTheServerSeesItsCertificate) {
    // Guards that the fixture's file really is of the old form; otherwise the test would prove
    // nothing about it.
    ASSERT_FALSE(FLegacy.ReadableWithoutLegacyAlgorithms()) << "the file is not of the old form";
    const TTestPki& pki = TTestPki::Shared();
    for (const EHandOver handOver : {EHandOver::Bytes, EHandOver::File}) {
        SCOPED_TRACE(handOver == EHandOver::Bytes ? "as bytes" : "as a file");
        // The server requires a client certificate, reads one request head and answers 200 with
        // "{}".
        TScriptedTlsServer server({{ReadHead(), Send(HttpAnswer("200 OK", "{}"))}},
                                  {.ClientCertificate = EClientCertificate::Required});
        TIdSSLHTTP client(nullptr);
        UseCertificate(client, handOver, FLegacy.Bytes(), FFiles.Path() / "client-legacy.pfx",
                       pki.ClientPfxPassword);
        EXPECT_EQ(client.Get(server.Url("/md/")), "{}");
        // Waits for the connection to finish before its record is read.
        ASSERT_TRUE(server.WaitForFinishedConnections(1));
        EXPECT_TRUE(server.Connection(0).ClientPresentedCertificate);
        EXPECT_EQ(server.Connection(0).ClientSubject, pki.ClientSubject);
    }
}

TEST_F(ClientCertificates, UnusableCertificatesAreReportedWithoutNamingTheirFile) {
    struct TCase {
        const char* Name;
        TBytes Pfx;
        std::string Password;
        std::string Expected;
        std::string NotExpected;
    };
    const TTestPki& pki = TTestPki::Shared();
    // Wrong passwords and damaged bytes are each tried in both forms. The last case hands over the
    // CA certificate file's content, which is not a PKCS#12 file.
    const TCase cases[] = {
        {"current form, wrong password", pki.ClientPfxBytes, "wrong", PasswordText, DamagedText},
        {"legacy form, wrong password", FLegacy.Bytes(), "wrong", PasswordText, DamagedText},
        {"current form, damaged", pki.DamagedPfxBytes, pki.ClientPfxPassword, DamagedText, PasswordText},
        {"legacy form, damaged", DamagedCopy(FLegacy.Bytes()), pki.ClientPfxPassword, DamagedText,
         PasswordText},
        {"no PKCS#12 at all", BytesOf(ReadTextFile(pki.CaCertificate)), pki.ClientPfxPassword, DamagedText,
         PasswordText},
    };
    for (const auto& certificate : cases) {
        for (const EHandOver handOver : {EHandOver::Bytes, EHandOver::File}) {
            SCOPED_TRACE(std::string(certificate.Name) +
                         (handOver == EHandOver::Bytes ? ", bytes" : ", file"));
            TIdSSLHTTP client(nullptr);
            // The name holds "3f9a", so the check below catches the file name leaking even when
            // the full path does not appear.
            UseCertificate(client, handOver, certificate.Pfx, FFiles.Path() / "client-3f9a.pfx",
                           certificate.Password);
            try {
                // The case passes only if the thrown message is the certificate one. A connection
                // error would lack the expected text and fail as well.
                client.Get("https://127.0.0.1:1/md/");
                ADD_FAILURE() << "the request went out";
            } catch (const Exception& error) {
                EXPECT_THAT(error.Message(), HasSubstr(certificate.Expected));
                EXPECT_THAT(error.Message(), Not(HasSubstr(certificate.NotExpected)));
                // The message must name neither the directory, the file name nor the real
                // password.
                EXPECT_THAT(error.Message(), Not(HasSubstr(FFiles.Path().string())));
                EXPECT_THAT(error.Message(), Not(HasSubstr("3f9a")));
                EXPECT_THAT(error.Message(), Not(HasSubstr(pki.ClientPfxPassword)));
            }
        }
    }
}

} // namespace
} // namespace host::test
