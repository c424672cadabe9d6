// E-mail alerts as a practice sets them up and lives with them: `alerts set` refuses what cannot work and
// keeps the password out of sight, `alerts test` says what a refusing server answered, and the running
// service mails a rejected bill and an invoice in doubt once each, to every address, through a real local
// mail server with STARTTLS and a login, and never again after a restart.
#include "ServiceFixture.hpp"
#include "SmtpTestServer.hpp"
#include "TestPki.hpp"

#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

namespace json = boost::json;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// The login the test mail server accepts and the one SetAlerts stores; the password is also
// checked never to appear in the host's error output.
constexpr const char* MailUser = "praxis";
constexpr const char* MailPassword = "mail secret";

// Fixture for the alert tests: each test starts its own mail server, stores alert settings that
// point at it, and may run the service until an e-mail arrives; FMail and FMails carry the current
// server between these helpers.
class Alerts : public TServiceFixture {
protected:
    // The practice's mail server, whose certificate comes from a CA the host is told to trust.
    void StartMailServer(
        const host::test::TSmtpServerOptions& options = host::test::WithLogin(MailUser, MailPassword)) {
        // The previous server is destroyed before the next is built, so a test that starts one
        // server per case never holds two at once.
        FMail.reset();
        // The counter gives each server its own directory, mail1, mail2 and so on, so a later
        // server in the same test starts with none of the earlier one's files.
        FMail = std::make_unique<host::test::TSmtpTestServer>(
            FScratch.Path() / ("mail" + std::to_string(++FMails)), options);
        // The host is told to trust the shared test CA on every start, so this must succeed even
        // when the CA is already trusted.
        ASSERT_EQ(Host({"cert", "trust", host::test::TTestPki::Shared().CaCertificate.string()}).ExitCode, 0);
    }

    // Writes the input to a scratch file and redirects standard input from it, because RunCommand
    // only takes a command line; the file is overwritten on each call.
    host::test::TCommandRun HostWithInput(const std::string& input,
                                          const std::vector<std::string>& arguments) {
        const std::string file = FScratch.File("standard-input");
        boxsim::test::WriteFile(file, input);
        return host::test::RunCommand(HostCommand(arguments) + " <" + host::test::ShellQuote(file));
    }

    // Needs a running mail server, since it reads FMail->Url(); the password goes in through
    // standard input with a newline and is never among the arguments, and the two recipients are
    // given as one comma-separated --to value.
    void SetAlerts(const std::string& language = "en") {
        const host::test::TCommandRun set =
            HostWithInput(std::string(MailPassword) + "\n",
                          {"alerts", "set", "--smtp", FMail->Url(), "--from", "praxis@example.ch", "--to",
                           "arzt@example.ch, mpa@example.ch", "--user", MailUser, "--password-stdin",
                           "--language", language});
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
    }

    // Runs the service until `done`, then stops it as systemd does.
    void RunServiceUntil(const std::string& journal, const std::function<bool()>& done,
                         const std::string& what) {
        // The service is started with no extra arguments and writes to the named journal, which is
        // printed if it does not stop cleanly.
        const auto service = StartService(journal, {});
        WaitFor(done, what);
        // SIGTERM must end the service with exit code 0.
        service->Signal(SIGTERM);
        EXPECT_EQ(service->Wait(), 0) << Journal(journal);
    }

    // A service started anew looks again (a retrieval) and has the chance to mail anything twice.
    void RestartServiceForARetrieval(const std::string& journal) {
        // Done once the new journal shows a retrieval; the callers then check that the mail count
        // has not grown.
        RunServiceUntil(
            journal, [&] { return Journal(journal).find("retrieve:") != std::string::npos; },
            "a retrieval after the restart");
    }

    std::string DirectoryName(const std::string& gln) const {
        // Returns the name of the first entry for the GLN, or an empty string when the directory
        // has none, which callers assert against.
        const json::value found = json::parse(Host({"participants", "list", "--gln", gln, "--json"}).Out);
        return found.as_array().empty() ? std::string() : std::string(found.at(0).at("name").as_string());
    }

    // The current mail server, replaced by each StartMailServer.
    std::unique_ptr<host::test::TSmtpTestServer> FMail;
    // Number of servers started so far in this test, used only to name their directories.
    int FMails = 0;
};

TEST_P(Alerts, SetRefusesWhatCannotWorkAndShowHidesThePassword) {
    StartMailServer();
    const std::string url = FMail->Url();
    // Each row is appended to "alerts set" and must fail with the Refusal text in its error
    // output.
    const struct {
        const char* Name;
        std::vector<std::string> Arguments;
        const char* Refusal;
    } refused[] = {
        {"another scheme",
         {"--smtp", "https://mail.example.ch", "--from", "p@x.ch", "--to", "a@x.ch"},
         "smtps://"},
        {"no server", {"--smtp", "smtp://", "--from", "p@x.ch", "--to", "a@x.ch"}, "is no URL"},
        {"credentials in the URL",
         {"--smtp", "smtp://u:pw@mail.example.ch", "--from", "p@x.ch", "--to", "a@x.ch"},
         "holds a user name"},
        {"a sender without @", {"--smtp", url, "--from", "praxis", "--to", "a@x.ch"}, "no e-mail address"},
        {"a recipient without @",
         {"--smtp", url, "--from", "p@x.ch", "--to", "a@x.ch,arzt"},
         "\"arzt\" is no"},
        {"no recipient", {"--smtp", url, "--from", "p@x.ch", "--to", " , "}, "No recipient"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.Name);
        std::vector<std::string> arguments{"alerts", "set"};
        arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
        const host::test::TCommandRun run = Host(arguments);
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_THAT(run.Err, HasSubstr(row.Refusal));
        // After each refusal the stored SMTP URL must still be empty, so a refused set leaves
        // nothing stored, not even in part.
        EXPECT_THAT(Host({"alerts", "show"}).Out, HasSubstr("SmtpUrl=\n")) << "nothing stored";
    }

    SetAlerts();
    const host::test::TCommandRun shown = Host({"alerts", "show"});
    // The show output drops the space after the comma between recipients and masks the password as
    // ***.
    EXPECT_EQ(shown.Out, "SmtpUrl=" + url +
                             "\nFrom=praxis@example.ch\nTo=arzt@example.ch,mpa@example.ch\nUser=" + MailUser +
                             "\nPassword=***\nLanguage=en\n");
    // A change without --password-stdin keeps the password of the same user.
    ASSERT_EQ(Host({"alerts", "set", "--smtp", url, "--from", "praxis@example.ch", "--to", "arzt@example.ch",
                    "--user", MailUser})
                  .ExitCode,
              0);
    EXPECT_THAT(Host({"alerts", "show"}).Out,
                AllOf(HasSubstr("To=arzt@example.ch\n"), HasSubstr("Password=***")));
    const host::test::TCommandRun test = Host({"alerts", "test"});
    EXPECT_EQ(test.ExitCode, 0) << test.Err;
    EXPECT_EQ(test.Out, "test message sent to arzt@example.ch through " + url + "\n");
    const auto messages = FMail->Messages();
    ASSERT_EQ(messages.size(), 1u);
    // TLS and a successful login on the server show that the kept password is the one used.
    EXPECT_EQ(host::test::Field(messages.front(), "tls"), "true");
    EXPECT_EQ(host::test::Field(messages.front(), "authenticated"), "true");
    EXPECT_EQ(host::test::Field(messages.front(), "subject"), "MediData: test message from medidata-host");

    // Show against a database file that does not exist must fail and must not create the file.
    const std::string missing = FScratch.File("nothing-here.db");
    const host::test::TCommandRun nowhere =
        host::test::RunCommand(HostCommandOn(missing, {"alerts", "show"}));
    EXPECT_NE(nowhere.ExitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "no database made by alerts show";
}

TEST_P(Alerts, TestSaysClearlyWhatARefusingServerAnswered) {
    // Refuse is passed to WithLogin to make the server refuse with that code; Answer is the server
    // reply the host must report: 535 for the login, 550 for the recipient.
    const struct {
        const char* Refuse;
        const char* Answer;
    } cases[] = {
        {"535", "535 5.7.8 Authentication credentials invalid"},
        {"550", "550 5.1.1 Recipient address rejected: mailbox unavailable"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Refuse);
        // A new server has a new URL, so the alert settings are stored again for each case.
        StartMailServer(host::test::WithLogin(MailUser, MailPassword, row.Refuse));
        SetAlerts();
        const host::test::TCommandRun test = Host({"alerts", "test"});
        EXPECT_EQ(test.ExitCode, 1);
        EXPECT_THAT(test.Err, AllOf(HasSubstr("did not take the message"), HasSubstr(row.Answer),
                                    Not(HasSubstr(MailPassword))));
        // The refusing server must have kept no message.
        EXPECT_TRUE(FMail->Messages().empty());
    }
}

TEST_P(Alerts, ARejectedBillIsMailedOnceToEveryAddressNamingBillAndInsurer) {
    StartBox();
    StartMailServer();
    SetAlerts();
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("b.xml", RejectingInsurer, "R-REJ-7"), "--to", RejectingInsurer})
            .ExitCode,
        0);
    // Waits until the first e-mail arrives; the service is then stopped so the count below is
    // final.
    RunServiceUntil(
        "journal-1", [&] { return !FMail->Messages().empty(); }, "the e-mail about the rejection");

    const auto messages = FMail->Messages();
    ASSERT_EQ(messages.size(), 1u);
    const json::object& mail = messages.front();
    // One message reaches both configured addresses, in the order they were given.
    EXPECT_EQ(host::test::Field(mail, "rcpt_tos"), R"(["arzt@example.ch","mpa@example.ch"])");
    EXPECT_EQ(host::test::Field(mail, "tls"), "true");
    EXPECT_EQ(host::test::Field(mail, "authenticated"), "true");
    const std::string insurer = DirectoryName(RejectingInsurer);
    // An empty name would mean the insurer is not in the directory, and the subject check below
    // would be meaningless.
    ASSERT_FALSE(insurer.empty());
    EXPECT_EQ(host::test::Field(mail, "subject"),
              "MediData: bill R-REJ-7 rejected by " + insurer + " (" + RejectingInsurer + ")");
    const std::string body = host::test::Field(mail, "body");
    // The body must name the bill and must not contain "Meier".
    EXPECT_THAT(body, AllOf(HasSubstr("rejected bill R-REJ-7"), Not(HasSubstr("Meier"))));
    EXPECT_THAT(Host({"log"}).Out, HasSubstr("alerts: the e-mail \"MediData: bill R-REJ-7 rejected by"));

    // After the restart a new retrieval runs, and the count must stay at one message.
    RestartServiceForARetrieval("journal-2");
    EXPECT_EQ(FMail->Messages().size(), 1u) << "mailed again after a restart";
}

// In the practice's language, here French, as the practice set it.
TEST_P(Alerts, AnInvoiceGivenUpInDoubtIsMailedOnce) {
    // The simulator runs with "--fail-upload 1", on which this test relies to leave the invoice in
    // doubt.
    StartBox({"--fail-upload", "1"});
    StartMailServer();
    SetAlerts("fr");
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer, "R-DOUBT-3"), "--to", AcceptingInsurer})
            .ExitCode,
        0);
    RunServiceUntil(
        "journal-1", [&] { return !FMail->Messages().empty(); }, "the e-mail about the invoice in doubt");
    const auto messages = FMail->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(host::test::Field(messages.front(), "subject"), "MediData: facture R-DOUBT-3 incertaine");
    EXPECT_THAT(host::test::Field(messages.front(), "body"),
                AllOf(HasSubstr("à " + DirectoryName(AcceptingInsurer) + " (" + AcceptingInsurer + ")"),
                      HasSubstr("au document 1"), HasSubstr("ne nomme aucun patient")));

    RestartServiceForARetrieval("journal-2");
    EXPECT_EQ(FMail->Messages().size(), 1u) << "mailed again after a restart";
}

// A mail server that refuses does not hold up the service: the invoice goes out and its response comes in,
// and the failure is logged with the server's answer and when the e-mail is tried again.
TEST_P(Alerts, AFailedEMailIsLoggedAndHoldsNothingUp) {
    StartBox();
    // This server refuses with 550, so every alert e-mail fails.
    StartMailServer(host::test::WithLogin(MailUser, MailPassword, "550"));
    SetAlerts();
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("b.xml", RejectingInsurer, "R-REJ-8"), "--to", RejectingInsurer})
            .ExitCode,
        0);
    RunServiceUntil(
        "journal",
        [&] {
            // Waits for the failure to reach the warning log.
            return Host({"log", "--level", "warning"}).Out.find("could not be sent") != std::string::npos;
        },
        "the failed e-mail logged");
    EXPECT_THAT(Host({"log", "--level", "warning"}).Out,
                AllOf(HasSubstr("alerts: the e-mail \"MediData: bill R-REJ-8 rejected by"),
                      HasSubstr("550 5.1.1 Recipient address rejected"), HasSubstr("; tried again at ")));
    // The invoice was still uploaded once while the mail server refused, and the server took no
    // message.
    EXPECT_EQ(Control("uploads").as_array().size(), 1u);
    EXPECT_TRUE(FMail->Messages().empty());
}

// Every alert test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, Alerts,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
