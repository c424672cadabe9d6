/*
 * Builds the configuration page's HTML: one form per setting group, the stored certificate with
 * its upload form, a connection-check button and the e-mail alerts form. Groups() fixes both the
 * keys each group's form shows and the number each form posts in its hidden "group" field, which
 * SaveSettings maps back to the same keys. Changing the order of Groups() therefore changes which
 * keys a posted number stands for. Every value and label is put into the markup through Html() or
 * HtmlLabel(). Password fields never carry their stored value, only a placeholder saying whether
 * one is set.
 */
#include "WebPages.hpp"

#include <map>
#include <utility>

namespace hostapp {

// The sixteen settings as a practice thinks of them: how to reach the Box, who the practice is, how invoices
// go out and what comes back. The certificate's own settings sit with its upload.
const std::vector<TSettingGroup>& Groups() {
    // Built once on first call and kept for the process, so every call returns the same vector. A
    // group's position is the number its form posts.
    static const std::vector<TSettingGroup> Grouped = {
        {"group connection", {"Mode", "BaseURL", "MediDataUsername", "MediDataPassword", "ClientID"}},
        {"group practice", {"SenderEan", "CertificateEan", "PartnerAssignmentID"}},
        {"group sending", {"TestMode", "EnablePrintCenter", "AutoEnablePrintCenter"}},
        {"group receiving", {"RetrMessages", "JournalTaskPresetDBID", "BillAnswereActionTypeDBID"}},
        {"group certificate", {"CertPassword", "CertRelease"}},
    };
    return Grouped;
}

bool IsPasswordSetting(std::string_view key) {
    // These two keys get password inputs, and SaveSettings keeps their stored value when the field
    // comes back empty.
    return key == "MediDataPassword" || key == "CertPassword";
}

namespace {

// A later line with a key already seen overwrites the earlier one.
std::map<std::string, std::string> SettingsByKey(const std::vector<TSettingLine>& lines) {
    std::map<std::string, std::string> settings;
    for (const TSettingLine& line : lines) {
        settings[line.Key] = line.Value;
    }
    return settings;
}

// A choice of values, each shown in the person's words.
THtml Select(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values,
             const std::string& current) {
    THtml options;
    for (const auto& [value, shown] : values) {
        // An option is marked selected only when its value equals `current` exactly. When none
        // matches, no option carries the attribute.
        options += "<option value=\""_html + Html(value) + "\""_html +
                   (value == current ? " selected"_html : THtml()) + ">"_html + Html(shown) +
                   "</option>"_html;
    }
    return "<select name=\""_html + Html(key) + "\" id=\"setting-"_html + Html(key) + "\">"_html + options +
           "</select>"_html;
}

// Passwords are written, never shown: the field starts empty and says only whether one is set.
THtml Input(const TPageContext& context, const std::string& key, const std::string& value) {
    const std::string id = "setting-" + key;
    if (IsPasswordSetting(key)) {
        return "<input type=\"password\" name=\""_html + Html(key) + "\" id=\""_html + Html(id) +
               "\" autocomplete=\"new-password\" placeholder=\""_html +
               HtmlLabel(context.Language, value.empty() ? "not set" : "set") + "\">"_html;
    }
    // Mode is shown by name whatever is stored: "1" selects MediDataBox and "0" selects MediPort.
    // Any other stored text is matched against the two names as it stands.
    if (key == "Mode") {
        return Select(key, {{"MediPort", "MediPort"}, {"MediDataBox", "MediDataBox"}},
                      value == "1"   ? "MediDataBox"
                      : value == "0" ? "MediPort"
                                     : value);
    }
    // Only a value stored exactly as "true" or "false" gets a yes/no choice. Any other value,
    // empty included, gets a text field.
    if (value == "true" || value == "false") {
        return Select(
            key, {{"true", Label(context.Language, "yes")}, {"false", Label(context.Language, "no")}}, value);
    }
    return "<input type=\"text\" name=\""_html + Html(key) + "\" id=\""_html + Html(id) + "\" value=\""_html +
           Html(value) + "\">"_html;
}

THtml SettingField(const TPageContext& context, const std::string& key, const std::string& value) {
    // The label's for attribute names "setting-" plus the key, which is the id Input and Select
    // give the control.
    return "<div class=\"field\"><label for=\"setting-"_html + Html(key) + "\">"_html +
           HtmlLabel(context.Language, "setting " + key) + " <code>"_html + Html(key) +
           "</code></label>"_html + Input(context, key, value) + "</div>"_html;
}

// The certificate's file and password, sent together as a multipart form.
THtml CertificateForm(const TPageContext& context) {
    const TLanguage language = context.Language;
    // The upload posts as multipart so the file's bytes arrive as the "certificate" field
    // UploadCertificate reads, with the password beside it in the same request.
    return PostForm(context, "/configuration/certificate",
                    "<label>"_html + HtmlLabel(language, "certificate file") +
                        " <input type=\"file\" name=\"certificate\" id=\"certificate\" "
                        "accept=\".pfx,.p12\"></label><label>"_html +
                        HtmlLabel(language, "certificate password") +
                        " <input type=\"password\" name=\"password\" id=\"certificate-password\" "
                        "autocomplete=\"off\"></label>"_html,
                    Label(language, "upload"), {.Encoding = TFormEncoding::Multipart});
}

// The stored certificate as a person checks it, every time the page is shown: its end comes with no other
// warning on this page.
THtml StoredCertificate(const TPageContext& context, const std::optional<TCertificateSummary>& certificate) {
    const TLanguage language = context.Language;
    // The no-certificate note and the list carry the same id, so either one stands in the same
    // place on the page.
    if (!certificate) {
        return "<p class=\"note\" id=\"stored-certificate\">"_html + HtmlLabel(language, "no certificate") +
               "</p>"_html;
    }
    THtml rows;
    // The three rows always come in the same order, and each value goes through Html() as it came
    // from the summary.
    for (const auto& [label, value] :
         {std::pair{"subject name", certificate->Subject}, std::pair{"issuer", certificate->Issuer},
          std::pair{"expires", certificate->Expires}}) {
        rows += "<dt>"_html + HtmlLabel(language, label) + "</dt><dd>"_html + Html(value) + "</dd>"_html;
    }
    return "<dl id=\"stored-certificate\">"_html + rows + "</dl>"_html;
}

// The e-mail alerts: where they go and through which server; the password is written, never shown.
THtml AlertsForm(const TPageContext& context, const std::optional<TAlertSettings>& alerts) {
    const TLanguage language = context.Language;
    // With no alerts stored, every field starts from a default TAlertSettings.
    const TAlertSettings shown = alerts.value_or(TAlertSettings{});
    const auto field = [&](const char* name, std::string_view key, const std::string& value,
                           const char* type) {
        return "<div class=\"field\"><label for=\"alerts-"_html + Html(name) + "\">"_html +
               HtmlLabel(language, key) + "</label><input type=\""_html + Html(type) + "\" name=\""_html +
               Html(name) + "\" id=\"alerts-"_html + Html(name) + "\" value=\""_html + Html(value) +
               "\" autocomplete=\"off\"></div>"_html;
    };
    // The password field has no value attribute. Its placeholder says only whether a password is
    // stored, and an empty submission keeps it.
    const THtml password = "<div class=\"field\"><label for=\"alerts-password\">"_html +
                           HtmlLabel(language, "alerts password") +
                           "</label><input type=\"password\" name=\"password\" id=\"alerts-password\" "
                           "autocomplete=\"new-password\" placeholder=\""_html +
                           HtmlLabel(language, shown.Password.empty() ? "not set" : "set") + "\"></div>"_html;
    THtml languages;
    for (const auto& [tag, name] : {std::pair{"de", "Deutsch"}, std::pair{"fr", "Français"},
                                    std::pair{"it", "Italiano"}, std::pair{"en", "English"}}) {
        // Alerts not set up yet are offered in the language the person reads the page in.
        const bool chosen =
            alerts ? shown.Language == tag : std::string_view(LanguageTag(language)).starts_with(tag);
        languages += "<option value=\""_html + Html(tag) + "\""_html + (chosen ? " selected"_html : THtml()) +
                     ">"_html + Html(name) + "</option>"_html;
    }
    const THtml languageField =
        "<div class=\"field\"><label for=\"alerts-language\">"_html + HtmlLabel(language, "alerts language") +
        "</label><select name=\"language\" id=\"alerts-language\">"_html + languages + "</select></div>"_html;
    const THtml fields = field("smtp", "alerts server", shown.SmtpUrl, "text") +
                         field("from", "alerts from", shown.From, "email") +
                         field("to", "alerts to", JoinAddresses(shown.To), "text") +
                         field("user", "alerts user", shown.User, "text") + password + languageField;
    THtml body = "<p class=\"note\">"_html + HtmlLabel(language, "alerts explained") + "</p>"_html +
                 PostForm(context, "/configuration/alerts", fields, Label(language, "save"));
    // The test button appears only when alerts are stored, which keeps it in step with TestAlerts
    // refusing with 409 when there are none.
    if (alerts) {
        body += "<div class=\"actions\">"_html +
                PostForm(context, "/configuration/alerts/test", THtml(), Label(language, "alerts test")) +
                "</div>"_html;
    }
    return "<fieldset id=\"alerts\"><legend>"_html + HtmlLabel(language, "alerts") + "</legend>"_html + body +
           "</fieldset>"_html;
}

} // namespace

THtml ConfigurationPage(const TPageContext& context, const std::vector<TSettingLine>& lines,
                        const std::optional<TCertificateSummary>& certificate,
                        const std::optional<TAlertSettings>& alerts) {
    const TLanguage language = context.Language;
    // Settings absent from the listing are shown as empty values below.
    const std::map<std::string, std::string> settings = SettingsByKey(lines);
    THtml body;
    for (std::size_t number = 0; number < Groups().size(); ++number) {
        const TSettingGroup& group = Groups()[number];
        // The hidden group number is this loop's index into Groups(), which SaveSettings checks
        // and maps back to the same keys.
        THtml fields =
            "<input type=\"hidden\" name=\"group\" value=\""_html + Html(std::to_string(number)) + "\">"_html;
        for (const char* key : group.Keys) {
            const auto found = settings.find(key);
            fields += SettingField(context, key, found == settings.end() ? std::string() : found->second);
            // The note follows the Mode field inside the first group's form.
            if (std::string_view(key) == "Mode") {
                fields += "<p class=\"note\">"_html + HtmlLabel(language, "mode explained") + "</p>"_html;
            }
        }
        // Each group gets its own form and save button, so saving one group posts only that
        // group's fields.
        body += "<fieldset><legend>"_html + HtmlLabel(language, group.Label) + "</legend>"_html +
                PostForm(context, "/configuration/settings", fields, Label(language, "save")) +
                "</fieldset>"_html;
    }
    // Beside the group's settings form, a separate fieldset holds the stored certificate's summary
    // and the upload form.
    body += "<fieldset><legend>"_html + HtmlLabel(language, "group certificate") + "</legend>"_html +
            StoredCertificate(context, certificate) + CertificateForm(context) + "</fieldset>"_html;
    // The connection check posts an empty form that carries only what PostForm adds.
    body += "<div class=\"actions\">"_html +
            PostForm(context, "/configuration/check", THtml(), Label(language, "test connection")) +
            "</div>"_html + AlertsForm(context, alerts);
    return Layout(context, Label(language, "configuration"), body);
}

} // namespace hostapp
