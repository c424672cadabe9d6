#include "HostProgramFixture.hpp"
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/StringData.hpp"
#include "host/db/Database.hpp"
#include "host/db/HostSchema.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using host::test::ShellQuote;
using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

} // namespace

TEST_F(THostProgramTest, InitCreatesTheDatabaseAndCanRunAgain) {
    const host::test::TCommandRun first = Run({"init"});
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_THAT(first.Out,
                HasSubstr("layout version " + std::to_string(host::db::CurrentSchemaVersion) + ")"));
    EXPECT_TRUE(std::filesystem::exists(FDatabasePath));
    EXPECT_EQ(Run({"init"}).ExitCode, 0);
}

TEST_F(THostProgramTest, TheDatabaseDefaultsToTheCurrentFolder) {
    const host::test::TCommandRun run = Run({"init"}, false);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(std::filesystem::exists(FDirectory + "/medidata-host.db"));
}

TEST_F(THostProgramTest, ASettingWrittenByOneProcessIsReadByTheNext) {
    ASSERT_EQ(Run({"settings", "set", "BaseURL", "https://box.praxis.local/"}).ExitCode, 0);
    const host::test::TCommandRun get = Run({"settings", "get", "BaseURL"});
    EXPECT_EQ(get.ExitCode, 0) << get.Err;
    EXPECT_EQ(get.Out, "https://box.praxis.local\n");
    EXPECT_EQ(StoredRaw("BaseURL"), "https://box.praxis.local/");
}

TEST_F(THostProgramTest, EansAreEnteredAndShownPlainButStoredInStringDataForm) {
    ASSERT_EQ(Run({"settings", "set", "SenderEan", "7601000000118"}).ExitCode, 0);
    EXPECT_EQ(Run({"settings", "get", "SenderEan"}).Out, "7601000000118\n");
    EXPECT_EQ(StoredRaw("SenderEan"), host::StrToStringData("7601000000118").Raw());
}

TEST_F(THostProgramTest, ListShowsEverySettingByStoredKeyWithPasswordsHidden) {
    ASSERT_EQ(Run({"settings", "set", "MediDataPassword", "geheim"}).ExitCode, 0);
    ASSERT_EQ(Run({"settings", "set", "Mode", "MediDataBox"}).ExitCode, 0);
    const host::test::TCommandRun list = Run({"settings", "list"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_EQ(list.Out, "Mode=1\n"
                        "BaseURL=\n"
                        "MediDataUsername=\n"
                        "MediDataPassword=***\n"
                        "ClientID=\n"
                        "CertPassword=\n"
                        "CertRelease=0\n"
                        "TestMode=false\n"
                        "AutoEnablePrintCenter=false\n"
                        "EnablePrintCenter=false\n"
                        "RetrMessages=false\n"
                        "JournalTaskPresetDBID=0\n"
                        "BillAnswereActionTypeDBID=0\n"
                        "PartnerAssignmentID=0\n"
                        "CertificateEan=\n"
                        "SenderEan=\n");
    EXPECT_THAT(list.Out + list.Err, ::testing::Not(HasSubstr("geheim")));
}

// "-" reads the value from standard input, where no other user of the machine can see it.
TEST_F(THostProgramTest, ASettingValueIsReadFromStandardInputAsOneLine) {
    const struct {
        std::string Input;
        std::string Stored;
    } cases[] = {
        {"\n", ""},
        {"geheim-1\n", "geheim-1"},
        {"geheim-2\r\n", "geheim-2"},
        {"geheim-3", "geheim-3"},
        {"geheim-4\nnext line\n", "geheim-4"},
        {"  two words\t\r\n", "  two words\t"},
    };
    for (const auto& entered : cases) {
        SCOPED_TRACE(entered.Input);
        const host::test::TCommandRun run =
            RunWithInput(entered.Input, {"settings", "set", "MediDataPassword", "-"});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, entered.Stored.empty() ? "MediDataPassword=\n" : "MediDataPassword=***\n");
        EXPECT_EQ(StoredRaw("MediDataPassword"), entered.Stored);
    }

    const host::test::TCommandRun typed = RunWithInput("8443\n", {"settings", "set", "CertRelease", "-"});
    EXPECT_EQ(typed.Out, "CertRelease=8443\n");
    const host::test::TCommandRun badType = RunWithInput("12abc\n", {"settings", "set", "CertRelease", "-"});
    EXPECT_NE(badType.ExitCode, 0);
    EXPECT_THAT(badType.Err, HasSubstr("CertRelease"));
    const host::test::TCommandRun noInput = RunWithInput("", {"settings", "set", "MediDataPassword", "-"});
    EXPECT_NE(noInput.ExitCode, 0);
    EXPECT_EQ(noInput.Err, "error: Standard input ended before the value of MediDataPassword was given\n");
    EXPECT_EQ(StoredRaw("CertRelease"), "8443");
    EXPECT_EQ(StoredRaw("MediDataPassword"), "  two words\t");
}

TEST_F(THostProgramTest, BadSettingsAreRefusedWithAClearErrorAndChangeNothing) {
    ASSERT_EQ(Run({"settings", "set", "CertRelease", "4"}).ExitCode, 0);
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Mentions;
    };
    const TCase cases[] = {
        {{"settings", "set", "NoSuchKey", "1"}, "Unknown setting \"NoSuchKey\""},
        {{"settings", "get", "mode"}, "Unknown setting \"mode\""},
        {{"settings", "set", "TestMode", "maybe"}, "TestMode"},
        {{"settings", "set", "Mode", "2"}, "Mode"},
        {{"settings", "set", "CertRelease", "2147483648"}, "CertRelease"},
        {{"settings", "set", "CertRelease", "12abc"}, "CertRelease"},
        {{"settings", "set", "PartnerAssignmentID", ""}, "PartnerAssignmentID"},
        {{"settings", "set", "PartnerAssignmentID", "-1"}, "PartnerAssignmentID"},
        {{"settings", "set", "CertRelease", "-1"}, "CertRelease"},
        {{"settings", "set", "BaseURL", "http://box.example/md/"}, "https only"},
        {{"settings", "set", "BaseURL", "HTTP://box.example/md/"}, "https only"},
        {{"settings", "set", "BaseURL", "file:///etc/passwd"}, "https only"},
        {{"settings", "set", "BaseURL", "not a url"}, "expected the address of the MediData Box"},
        {{"settings", "set", "BaseURL", "https://praxis:secret@box.example/md/"}, "may not carry a user"},
        {{"settings", "set", "SenderEan", "abc"}, "13 digits"},
        {{"settings", "set", "SenderEan", "7601000000117"}, "check digit"},
        {{"settings", "set", "CertificateEan", "760100000011"}, "13 digits"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.Arguments[2]);
        const host::test::TCommandRun run = Run(refused.Arguments);
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_THAT(run.Err, StartsWith("error: "));
        EXPECT_THAT(run.Err, HasSubstr(refused.Mentions));
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(StoredRaw("CertRelease"), "4");
    EXPECT_EQ(StoredRaw("Mode"), "<absent>");
    EXPECT_EQ(StoredRaw("BaseURL"), "<absent>");
    EXPECT_EQ(StoredRaw("SenderEan"), "<absent>");
    ASSERT_EQ(Run({"settings", "set", "BaseURL", "HTTPS://box.example/md/"}).ExitCode, 0);
}

// A value stored before values were checked, or put into the database by hand, is refused when it would be
// used: the password never goes out over plain http.
TEST_F(THostProgramTest, AStoredBaseUrlThatCannotWorkIsRefusedWhereItWouldBeUsed) {
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    host::db::OpenHostDatabase(FDatabasePath)
        ->Execute(
            "INSERT INTO host_settings (section, name, kind, value) VALUES ('MediPort', 'BaseURL', 'S', ?)",
            {std::string("http://127.0.0.1:1/md/")});
    const host::test::TCommandRun check = Run({"box", "check"});
    EXPECT_NE(check.ExitCode, 0);
    EXPECT_THAT(check.Err,
                HasSubstr("The setting BaseURL cannot be used: the MediData Box is reached over https "
                          "only"));
}

// Files named on the command line are read only when they are what they claim: a device or a pipe would be
// read until memory runs out, or block for ever.
TEST_F(THostProgramTest, FilesNamedOnTheCommandLineMustBeRegularFilesWithinTheLimit) {
    const std::string pipe = FDirectory + "/pipe.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string big = FDirectory + "/big.xml";
    host::test::WriteTextFile(big, std::string(2048, 'x'));
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Mentions;
    };
    const TCase cases[] = {
        {{"send", "--queue", "/dev/zero", "--to", "7601000000002"}, "is a device, not a regular file"},
        {{"send", "/dev/zero", "--to", "7601000000002"}, "is a device, not a regular file"},
        {{"send", "--queue", pipe, "--to", "7601000000002"}, "is a named pipe, not a regular file"},
        {{"send", "--queue", FDirectory, "--to", "7601000000002"}, "is a folder, not a regular file"},
        {{"send", "--queue", big, "--to", "7601000000002", "--max-invoice-bytes", "1024"},
         "more than the 1024"},
        {{"send", "--queue", big}, "names no receiver"},
        {{"cert", "import", "/dev/zero"}, "is a device, not a regular file"},
        {{"cert", "trust", "/dev/zero"}, "is a device, not a regular file"},
        {{"cert", "trust", pipe}, "is a named pipe, not a regular file"},
        {{"run", "--interval-ms", "86400001"}, "--interval-ms"},
        {{"run", "--interval-ms", "9300000000000000"}, "--interval-ms"},
        {{"run", "--queue-check-ms", "0"}, "--queue-check-ms"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.Arguments[0] + " " + refused.Arguments[1] + " " + refused.Arguments[2]);
        const host::test::TCommandRun run = Run(refused.Arguments);
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_THAT(run.Err, HasSubstr(refused.Mentions));
    }
    EXPECT_EQ(Run({"items", "list"}).Out, "") << "nothing was stored";
}

TEST_F(THostProgramTest, ModuleInfoShowsTheProviderItemOfTheStoredMode) {
    const host::test::TCommandRun port = Run({"module", "info"});
    ASSERT_EQ(port.ExitCode, 0) << port.Err;
    EXPECT_EQ(port.Out, "caption: MediPort\nprovider: TMediPortProviderComInstance\ninterval_ms: 3600000\n"
                        "options: 0x00FF\n");

    ASSERT_EQ(Run({"settings", "set", "Mode", "1"}).ExitCode, 0);
    const host::test::TCommandRun box = Run({"module", "info"});
    EXPECT_EQ(box.Out,
              "caption: MediDataBox\nprovider: TMediDataBoxProviderComInstance\ninterval_ms: 300000\n"
              "options: 0x04FF\n");
}

TEST_F(THostProgramTest, AMissingModuleLibraryIsReportedWithItsPath) {
    const host::test::TCommandRun run = Run({"--module", FDirectory + "/nowhere.so", "module", "info"});
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_THAT(run.Err, HasSubstr("nowhere.so"));
    EXPECT_THAT(run.Err, ::testing::Not(HasSubstr("terminate")));
}

TEST_F(THostProgramTest, DemoShowsTheBoxProviderItem) {
    const host::test::TCommandRun run = Run({"demo"}, false);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("caption: MediDataBox\nprovider: TMediDataBoxProviderComInstance\n"
                                   "interval_ms: 300000\noptions: 0x04FF\n"));
}

TEST_F(THostProgramTest, BillsAreEnteredAndListedAsTextOrJson) {
    EXPECT_EQ(Run({"bills", "add", "--number", "1234", "--customer-account", "7", "--customer", "8"}).Out,
              "1\n");
    EXPECT_EQ(Run({"bills", "add", "--number", "99"}).Out, "2\n");
    EXPECT_EQ(Run({"bills", "list"}).Out, "1\t1234\t7\t8\n2\t99\t\t\n");
    EXPECT_EQ(Run({"bills", "list", "--json"}).Out,
              "[{\"id\":1,\"billnumber\":1234,\"customeraccountid\":7,\"customerid\":8},"
              "{\"id\":2,\"billnumber\":99,\"customeraccountid\":null,\"customerid\":null}]\n");

    const host::test::TCommandRun missingNumber = Run({"bills", "add", "--customer", "8"});
    EXPECT_NE(missingNumber.ExitCode, 0);
    EXPECT_THAT(missingNumber.Err, HasSubstr("--number"));
}

TEST_F(THostProgramTest, AddressesAreMatchedLiterallyByNameGlnAndBag) {
    const std::string tricky = "M\xC3\xBCller's AG; 100%_x' OR '1'='1";
    ASSERT_EQ(Run({"addresses", "add", "--name", tricky, "--gln", "7601000000118", "--bag", "42", "--street",
                   "Hauptstr. 1", "--zip", "8000", "--city", "Z\xC3\xBCrich", "--send-bill-copy"})
                  .Out,
              "1\n");
    ASSERT_EQ(Run({"addresses", "add", "--name", "Other"}).Out, "2\n");

    const std::string first =
        "1\t" + tricky + "\t7601000000118\t42\tHauptstr. 1\t8000\tZ\xC3\xBCrich\ttrue\n";
    EXPECT_EQ(Run({"addresses", "list", "--name", tricky}).Out, first);
    EXPECT_EQ(Run({"addresses", "list", "--gln", "7601000000118"}).Out, first);
    EXPECT_EQ(Run({"addresses", "list", "--bag", "42"}).Out, first);
    EXPECT_EQ(Run({"addresses", "list", "--name", "M%"}).Out, "");
    EXPECT_EQ(Run({"addresses", "list", "--name", "other"}).Out, "");
    EXPECT_EQ(Run({"addresses", "list", "--name", "Other", "--json"}).Out,
              "[{\"id\":2,\"companyname\":\"Other\",\"pravelgln\":\"\",\"bagnumber\":null,\"adress\":\"\","
              "\"zip\":\"\",\"city\":\"\",\"sendbillcopy\":false}]\n");

    const host::test::TCommandRun badBag = Run({"addresses", "add", "--name", "x", "--bag", "abc"});
    EXPECT_NE(badBag.ExitCode, 0);
    EXPECT_THAT(badBag.Err, HasSubstr("--bag"));
    EXPECT_EQ(Run({"addresses", "list"}).Out.find("\tx\t"), std::string::npos);
}

TEST_F(THostProgramTest, APostgresqlLocationKeepsTheDataOnTheServer) {
    SKIP_UNLESS_AVAILABLE(host::db::TDbBackend::PostgreSQL);
    host::test::TTestHostDatabase server(host::db::TDbBackend::PostgreSQL);
    FDatabasePath = server.Location();
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    ASSERT_EQ(Run({"settings", "set", "SenderEan", "7601000000118"}).ExitCode, 0);
    ASSERT_EQ(Run({"bills", "add", "--number", "5"}).ExitCode, 0);
    EXPECT_EQ(Run({"settings", "get", "SenderEan"}).Out, "7601000000118\n");
    EXPECT_EQ(Run({"bills", "list"}).Out, "1\t5\t\t\n");
    EXPECT_FALSE(std::filesystem::exists(FDirectory + "/medidata-host.db"));
}

TEST_F(THostProgramTest, BoxCheckReportsWhatIsMissingAndWhereItFailed) {
    // The first failure is raised inside the module; its text must survive the module's unloading.
    const host::test::TCommandRun unconfigured = Run({"box", "check"});
    EXPECT_NE(unconfigured.ExitCode, 0);
    EXPECT_EQ(unconfigured.Err, "error: No MediData Box is configured: the setting BaseURL is empty\n");

    ASSERT_EQ(Run({"settings", "set", "BaseURL", "https://127.0.0.1:1/md"}).ExitCode, 0);
    const host::test::TCommandRun refused = Run({"box", "check"});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_THAT(refused.Err, HasSubstr("127.0.0.1:1"));
    EXPECT_THAT(refused.Err, HasSubstr("\r\nURL: https://127.0.0.1:1/md/ela/participants?limit=1"));
}

TEST_F(THostProgramTest, BoxCheckReachesABoxWithAPrivateCaOnceItsCaIsTrusted) {
    const host::test::TTestPki& pki = host::test::TTestPki::Shared();
    host::test::TScriptedServerOptions options;
    options.ClientCertificate = host::test::EClientCertificate::Required;
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]";
    host::test::TScriptedTlsServer server({{host::test::ReadHead(), host::test::Send(ok)}}, options);
    ASSERT_EQ(Run({"settings", "set", "BaseURL", server.Url("/md/")}).ExitCode, 0);
    ASSERT_EQ(Run({"settings", "set", "ClientID", "client-7"}).ExitCode, 0);
    ASSERT_EQ(RunWithInput(pki.ClientPfxPassword + "\n",
                           {"cert", "import", pki.ClientPfx.string(), "--password-stdin"})
                  .ExitCode,
              0);

    const host::test::TCommandRun untrusted = Run({"box", "check"});
    EXPECT_NE(untrusted.ExitCode, 0);
    EXPECT_THAT(untrusted.Err, HasSubstr("cannot be trusted"));
    EXPECT_THAT(untrusted.Err, HasSubstr("cert trust"));

    const host::test::TCommandRun trust = Run({"cert", "trust", pki.CaCertificate.string()});
    ASSERT_EQ(trust.ExitCode, 0) << trust.Err;
    EXPECT_THAT(trust.Out, HasSubstr("trusted: "));
    const host::test::TCommandRun checked = Run({"box", "check"});
    EXPECT_EQ(checked.ExitCode, 0) << checked.Err;
    EXPECT_EQ(checked.Out, "ok: " + server.Url("/md/") + " answered 200\n");
    EXPECT_THAT(server.Head(1), HasSubstr("\r\nX-CLIENT-ID: client-7\r\n"));

    const host::test::TCommandRun notPem = Run({"cert", "trust", pki.ClientPfx.string()});
    EXPECT_NE(notPem.ExitCode, 0);
    EXPECT_THAT(notPem.Err, HasSubstr("no PEM certificate"));
}
