#include "HostProgramFixture.hpp"
#include "TestSupport.hpp"
#include "host/util/FileUtils.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using host::test::ShellQuote;
using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;
using ::testing::Not;

host::TBytes FileBytes(const std::string& path) {
    return host::ReadFileBytes(path, "a test file");
}

std::string WriteBytes(const std::string& path, const host::TBytes& bytes) {
    host::test::WriteTextFile(path, host::StringOf(bytes));
    return path;
}

// The text with every appearance of `path` taken out.
std::string Without(std::string text, const std::string& path) {
    for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
        text.erase(at, path.size());
    }
    return text;
}

TEST_F(THostProgramTest, CertificateImportStoresTheFileAndCountsTheRelease) {
    const std::string pfx = MakePfx("practice");
    const host::test::TCommandRun first =
        RunWithInput("secret\n", {"cert", "import", pfx, "--password-stdin"});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(first.Out, "certificate stored (" + std::to_string(FileBytes(pfx).size()) +
                             " bytes), CertRelease=1, CertPassword=***\n");
    EXPECT_EQ(Run({"cert", "import", pfx}).ExitCode, 0);
    EXPECT_EQ(Run({"settings", "get", "CertRelease"}).Out, "2\n");
    EXPECT_EQ(Run({"cert", "import", pfx, "--release", "10"}).ExitCode, 0);
    EXPECT_EQ(Run({"settings", "get", "CertRelease"}).Out, "10\n");
    EXPECT_EQ(StoredCertificate(), FileBytes(pfx));
    EXPECT_EQ(StoredRaw("CertPassword"), "secret");
}

// Each step runs on what the steps before it stored: a file that the module could not open never replaces the
// certificate, its release or its password.
TEST_F(THostProgramTest, CertificateImportStoresOnlyAFileThatOpensWithItsPassword) {
    const std::string current = MakePfx("current", "Pfx-Current-1");
    const std::string renewed = MakePfx("renewed", "Pfx-Renewed-2");
    const std::string legacy = MakePfx("legacy", "Pfx-Renewed-2", "-legacy");
    const std::string keyless = MakePfx("keyless", "Pfx-Renewed-2", "-nokeys");
    const std::string unprotected = MakePfx("unprotected", "");
    // The openssl program itself needs its legacy provider for this file: it is encrypted with RC2.
    ASSERT_NE(std::system(("openssl pkcs12 -in " + ShellQuote(legacy) +
                           " -passin pass:Pfx-Renewed-2 -noout 2>/dev/null")
                              .c_str()),
              0);
    host::TBytes damagedBytes = FileBytes(renewed);
    for (std::size_t at = damagedBytes.size() / 2; at < damagedBytes.size() / 2 + 16; ++at) {
        damagedBytes[at] ^= 0xFF;
    }
    const std::string damaged = WriteBytes(FDirectory + "/damaged.pfx", damagedBytes);
    const host::TBytes renewedBytes = FileBytes(renewed);
    const std::string truncated = WriteBytes(FDirectory + "/truncated.pfx",
                                             host::TBytes(renewedBytes.begin(), renewedBytes.begin() + 200));
    const std::string notes = FDirectory + "/notes.txt";
    host::test::WriteTextFile(notes, "not a certificate");

    struct TStep {
        std::string File;
        std::optional<std::string> Input; // given: --password-stdin with this standard input
        std::string Refusal;              // empty: stored
        std::string StoredFile;
        std::string StoredPassword;
    };
    const TStep steps[] = {
        {current, "Pfx-Current-1\n", "", current, "Pfx-Current-1"},
        {renewed, std::nullopt, "The setting CertPassword does not open the certificate file", current,
         "Pfx-Current-1"},
        {renewed, "Pfx-Wrong-3\n", "The password given on standard input does not open the certificate file",
         current, "Pfx-Current-1"},
        {renewed, "", "Standard input ended before the certificate password was given", current,
         "Pfx-Current-1"},
        {damaged, "Pfx-Renewed-2\n", "is damaged or is no PKCS#12 (.pfx) file", current, "Pfx-Current-1"},
        {truncated, "Pfx-Renewed-2\n", "is damaged or is no PKCS#12 (.pfx) file", current, "Pfx-Current-1"},
        {notes, "Pfx-Renewed-2\n", "is damaged or is no PKCS#12 (.pfx) file", current, "Pfx-Current-1"},
        {keyless, "Pfx-Renewed-2\n", "holds no certificate with its private key", current, "Pfx-Current-1"},
        {renewed, "Pfx-Renewed-2\r\n", "", renewed, "Pfx-Renewed-2"},
        {legacy, std::nullopt, "", legacy, "Pfx-Renewed-2"},
        {unprotected, "\n", "", unprotected, ""},
    };
    int release = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.File + (step.Input ? " with standard input " + *step.Input : " with CertPassword"));
        std::vector<std::string> arguments{"cert", "import", step.File};
        if (step.Input) {
            arguments.push_back("--password-stdin");
        }
        const host::test::TCommandRun run = RunWithInput(step.Input.value_or(""), arguments);
        if (step.Refusal.empty()) {
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            ++release;
        } else {
            EXPECT_NE(run.ExitCode, 0);
            EXPECT_EQ(run.Out, "");
            EXPECT_THAT(run.Err, HasSubstr(step.Refusal));
            // The message may name the file it was given, but no copy of it.
            EXPECT_THAT(Without(run.Err, step.File), Not(HasSubstr(host::GetTempPath())));
        }
        for (const char* password : {"Pfx-Current-1", "Pfx-Renewed-2", "Pfx-Wrong-3"}) {
            EXPECT_THAT(run.Out + run.Err, Not(HasSubstr(password)));
        }
        EXPECT_EQ(StoredCertificate(), FileBytes(step.StoredFile));
        EXPECT_EQ(StoredRaw("CertPassword"), step.StoredPassword);
        EXPECT_EQ(StoredRaw("CertRelease"), std::to_string(release));
    }
}

TEST_F(THostProgramTest, CertificateImportReportsAMissingFile) {
    const host::test::TCommandRun missing = Run({"cert", "import", FDirectory + "/missing.pfx"});
    EXPECT_NE(missing.ExitCode, 0);
    EXPECT_THAT(missing.Err, HasSubstr("cannot be read"));
    EXPECT_EQ(StoredRaw("CertRelease"), "<absent>");
}

} // namespace
