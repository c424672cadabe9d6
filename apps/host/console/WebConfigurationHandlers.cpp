/*
 * Handles the configuration page and its POST actions: saving one group of settings, uploading the
 * client certificate, checking the Box connection, and saving or testing the e-mail alerts. Each
 * handler reads and writes through the process's data module (call.Console.Module), not the
 * console's own database connection. Each action answers with a result page that links back to the
 * configuration page, or with a refusal carrying a 4xx or 5xx status. The actions that change
 * something, namely settings, the certificate and the alerts, also write an audit line.
 */
#include "AlertMail.hpp"
#include "AlertSettings.hpp"
#include "BoxConnection.hpp"
#include "CertificateSummary.hpp"
#include "ClientCertificate.hpp"
#include "ModuleSettings.hpp"
#include "TextTrim.hpp"
#include "WebAudit.hpp"
#include "WebCall.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "host/core/Exception.hpp"

#include <map>
#include <sstream>

namespace hostapp {

namespace {

constexpr std::string_view Back = "/configuration";

// Splits on newlines and drops empty lines, so "a\n\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

TWebResponse Result(TWebCall& call, const std::string& title, const std::vector<std::string>& lines,
                    bool failed, unsigned status = 200) {
    return Page(ResultPage(call.Context, title, lines, Back, failed), status);
}

} // namespace

TWebResponse Configuration(TWebCall& call) {
    return Page(ConfigurationPage(call.Context, ListSettings(call.Console.Module),
                                  StoredCertificateSummary(call.Console.Module),
                                  LoadAlertSettings(call.Console.Module.Host())));
}

// The group's settings that the form changed, each checked and saved as `settings set` does: a refused value
// is said beside those saved, so that one typing error costs no other field.
TWebResponse SaveSettings(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    const std::string& group = call.Form["group"];
    // The form's group must be exactly one digit that indexes Groups(). With five groups, "3"
    // picks the receiving group, while "5", "10", "" or "x" get a 400.
    if (group.size() != 1 || group[0] < '0' || static_cast<std::size_t>(group[0] - '0') >= Groups().size()) {
        return PlainText(400, "Bad request");
    }
    // The stored values by key, so that a field posted back unchanged is neither saved again nor
    // audited.
    std::map<std::string, std::string> current;
    for (const TSettingLine& line : ListSettings(call.Console.Module)) {
        current[line.Key] = line.Value;
    }
    std::vector<std::string> lines;
    bool failed = false;
    for (const char* key : Groups()[static_cast<std::size_t>(group[0] - '0')].Keys) {
        const auto field = call.Form.find(key);
        // A field is skipped when the form lacks it, when it is a password left empty (which keeps
        // the stored one), or when its value equals the stored one. A key with no stored line
        // counts as empty here, so an empty field for it is skipped too.
        if (field == call.Form.end() || (IsPasswordSetting(key) && field->second.empty()) ||
            (!IsPasswordSetting(key) && field->second == current[key])) {
            continue;
        }
        try {
            // Each key is saved on its own, so a refusal here leaves the keys before and after it
            // saved.
            const TSettingLine saved = SetSetting(call.Console.Module, key, field->second);
            // The line records the key and value as SetSetting returned them.
            Audit(call, "setting " + saved.Key + "=" + saved.Value);
            lines.push_back(
                Worded(language, "result setting", {Label(language, "setting " + saved.Key), saved.Value}));
        } catch (const host::Exception& error) {
            failed = true;
            // A refused value is audited as a warning with the module's message, and the page
            // names the setting beside that message.
            Audit(call, "setting " + std::string(key) + " refused: " + error.Message(), host::elkWarning);
            lines.push_back(Label(language, "setting " + std::string(key)) + ": " + error.Message());
        }
    }
    if (lines.empty()) {
        lines.push_back(Label(language, "nothing changed"));
    }
    // One refusal among several saves still titles the page "refused" and answers 422, while the
    // lines list what was saved.
    return Result(call, Label(language, failed ? "refused" : "saved"), lines, failed, failed ? 422 : 200);
}

TWebResponse UploadCertificate(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    TCertificateImport certificate;
    // The upload's raw bytes from the multipart field named "certificate", as the form in
    // ConfigurationPage sends them.
    certificate.Pfx = host::BytesOf(call.Form["certificate"]);
    certificate.Password = call.Form["password"];
    certificate.Source = "uploaded";
    certificate.PasswordOrigin = "typed";
    certificate.PasswordHint = Label(language, "certificate password");
    std::vector<std::string> lines;
    try {
        const TCertificateStored stored = ImportClientCertificate(call.Console.Module, certificate);
        Audit(call, "client certificate stored (" + std::to_string(certificate.Pfx.size()) + " bytes), " +
                        CertReleaseKey + "=" + stored.Release);
        lines.push_back(Worded(language, "result certificate", {std::to_string(certificate.Pfx.size())}));
    } catch (const host::Exception& error) {
        // On a failed import nothing is audited and the page shows only the refusal with 422.
        return Refused(call, error.what(), Back, 422);
    }
    // The summary is shown only when the uploaded bytes can be read with the typed password.
    // Otherwise the page keeps just the byte count line.
    if (const auto summary = SummariseCertificate(certificate.Pfx, *certificate.Password)) {
        lines.push_back(Label(language, "subject name") + ": " + summary->Subject);
        lines.push_back(Label(language, "issuer") + ": " + summary->Issuer);
        lines.push_back(Label(language, "expires") + ": " + summary->Expires);
    }
    return Result(call, Label(language, "saved"), lines, false);
}

// What the check found, under a line in the person's words; the details (the address, the Box's own answer)
// as they came.
TWebResponse CheckConnection(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    std::vector<std::string> lines;
    bool failed = false;
    try {
        // Any std::exception from the check counts as a failure, and its message is split into
        // lines like a successful report. The status stays 200 either way, and only the heading
        // line differs.
        lines = Lines(CheckBoxConnection(call.Console.Module));
    } catch (const std::exception& error) {
        lines = Lines(error.what());
        failed = true;
    }
    lines.insert(lines.begin(),
                 Label(language, failed ? "result connection failed" : "result connection ok"));
    return Result(call, Label(language, "test connection"), lines, failed);
}

// The alerts as the form gives them; an empty password field keeps the stored one, as the other passwords
// of this page do.
TWebResponse SaveAlerts(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    const std::optional<TAlertSettings> stored = LoadAlertSettings(call.Console.Module.Host());
    TAlertSettings settings;
    // Every text field except the password is trimmed, and the "to" field is split into its
    // addresses.
    settings.SmtpUrl = Trimmed(call.Form["smtp"]);
    settings.From = Trimmed(call.Form["from"]);
    settings.To = SplitAddresses(call.Form["to"]);
    settings.User = Trimmed(call.Form["user"]);
    // This reads as (empty and stored) ? stored : form. An empty field keeps the stored password,
    // but with no stored settings it stays empty.
    settings.Password = call.Form["password"].empty() && stored ? stored->Password : call.Form["password"];
    // An empty language field keeps the value a fresh TAlertSettings starts with.
    settings.Language = call.Form["language"].empty() ? settings.Language : call.Form["language"];
    try {
        SaveAlertSettings(call.Console.Module.Host(), settings);
    } catch (const host::Exception& error) {
        return Refused(call, error.Message(), Back, 422);
    }
    // The audit line names the server and recipients, never the user or password.
    Audit(call, "alerts set: " + settings.SmtpUrl + " to " + JoinAddresses(settings.To));
    return Result(call, Label(language, "saved"),
                  {Worded(language, "alerts saved", {JoinAddresses(settings.To)})}, false);
}

// A test e-mail now, through the stored settings: what the mail server answered when it refuses.
TWebResponse TestAlerts(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    const std::optional<TAlertSettings> settings = LoadAlertSettings(call.Console.Module.Host());
    // With no alert settings stored there is nothing to send through, so the request is refused
    // with 409. The page offers the test button only when settings exist.
    if (!settings) {
        return Refused(call, Label(language, "alerts off"), Back, 409);
    }
    try {
        SendTestMail(*settings);
    } catch (const host::Exception& error) {
        // A failed send answers 502 and shows the mail server's message under a failure line.
        return Result(call, Label(language, "alerts test"),
                      {Label(language, "alerts test failed"), error.Message()}, true, 502);
    }
    return Result(call, Label(language, "alerts test"),
                  {Worded(language, "alerts test sent", {JoinAddresses(settings->To)})}, false);
}

} // namespace hostapp
