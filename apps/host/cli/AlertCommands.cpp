/*
 * Registers `alerts` with set, show and test, which store, display and try the practice's mail
 * settings. set builds a TAlertSettings from the options, with the password chosen by PasswordFor,
 * saves it, and prints the settings as read back. show prints what is stored, and test sends one
 * message with it or throws when nothing is stored. Each sub-command opens its session with
 * ExistingOnly, so none of them creates a host database.
 */
#include "AlertMail.hpp"
#include "AlertSettings.hpp"
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "host/core/Exception.hpp"

#include <iostream>

namespace hostapp {

namespace {

// Language starts as "en", so set stores English when --language is not given.
struct TAlertArguments {
    std::string SmtpUrl;
    std::string From;
    std::string To;
    std::string User;
    std::string Language = "en";
    bool PasswordFromStandardInput = false;
};

// One Key=Value line per setting, flushed once after the last.
void Print(const std::vector<TSettingLine>& lines) {
    for (const TSettingLine& line : lines) {
        std::cout << line.Key << '=' << line.Value << '\n';
    }
    std::cout.flush();
}

// Without --password-stdin the stored password stays for the same user, so that changing a recipient does
// not ask for it again; a new user or none drops it.
std::string PasswordFor(THostSession& session, const TAlertArguments& arguments) {
    // A new password given on standard input always wins over the stored one.
    if (arguments.PasswordFromStandardInput) {
        return ReadSecretLine(std::cin, "the mail server's password");
    }
    // The stored password is kept only if the same non-empty user is given again; a different
    // --user, or none, yields an empty password.
    const auto stored = LoadAlertSettings(session.Host());
    return stored && !arguments.User.empty() && stored->User == arguments.User ? stored->Password
                                                                               : std::string();
}

void SetAlerts(const THostOptions& options, const TAlertArguments& arguments) {
    // ExistingOnly: alerts can only be set for a host database that already exists.
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    // PasswordFor runs here, before SaveAlertSettings, so it still compares against the previously
    // stored user.
    TAlertSettings settings{arguments.SmtpUrl,
                            arguments.From,
                            SplitAddresses(arguments.To),
                            arguments.User,
                            PasswordFor(session, arguments),
                            arguments.Language};
    SaveAlertSettings(session.Host(), settings);
    // Prints the settings reloaded from the database rather than the arguments, so the output
    // shows what was actually stored.
    Print(DescribeAlertSettings(LoadAlertSettings(session.Host())));
}

void TestAlerts(const THostOptions& options) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    const auto settings = LoadAlertSettings(session.Host());
    // With no stored settings there is nothing to send with; the message names the command that
    // stores them.
    if (!settings) {
        throw host::Exception(
            "No mail server is set; set one with 'medidata-host alerts set --smtp URL --from "
            "ADDRESS --to ADDRESS'");
    }
    SendTestMail(*settings);
    std::cout << "test message sent to " << JoinAddresses(settings->To) << " through " << settings->SmtpUrl
              << std::endl;
}

} // namespace

void AddAlertCommands(CLI::App& app, const THostOptions& options) {
    auto* alerts = app.add_subcommand("alerts", "e-mail to the practice when something needs a person");
    // Exactly one of set, show or test must follow `alerts`.
    alerts->require_subcommand(1);

    auto* set = alerts->add_subcommand("set", "the practice's mail server and who is told; checked before "
                                              "it is stored");
    // Shared so that the values parsed into it are still there when the callback runs later.
    auto arguments = std::make_shared<TAlertArguments>();
    set->add_option("--smtp", arguments->SmtpUrl,
                    "mail server: smtp://SERVER:587 (STARTTLS) or smtps://SERVER:465 (TLS); plain SMTP only "
                    "to this machine (smtp://localhost)")
        ->required();
    set->add_option("--from", arguments->From, "sender address")->required();
    set->add_option("--to", arguments->To, "recipients, separated by commas")->required();
    set->add_option("--user", arguments->User, "user at the mail server (none: no login)");
    set->add_option("--language", arguments->Language,
                    "the e-mails' language: de, fr, it or en (the default)");
    set->add_flag("--password-stdin", arguments->PasswordFromStandardInput,
                  "read the mail server's password from standard input");
    set->callback([&options, arguments] { SetAlerts(options, *arguments); });

    alerts->add_subcommand("show", "the stored settings as Key=Value, the password hidden")
        ->callback([&options] {
            THostSession session(options, host::db::TOpenMode::ExistingOnly);
            Print(DescribeAlertSettings(LoadAlertSettings(session.Host())));
        });

    alerts->add_subcommand("test", "send one test message now; says what the server answered when it refuses")
        ->callback([&options] { TestAlerts(options); });
}

} // namespace hostapp
