#include "WebPages.hpp"

#include <map>

namespace hostapp {

namespace {

struct TSettingGroup {
    const char* Label;
    std::vector<const char*> Keys;
};

// The sixteen settings as a practice thinks of them: how to reach the Box, who the practice is, how invoices
// go out and what comes back. The certificate's own settings sit with its upload.
const std::vector<TSettingGroup>& Groups() {
    static const std::vector<TSettingGroup> Grouped = {
        {"group connection", {"Mode", "BaseURL", "MediDataUsername", "MediDataPassword", "ClientID"}},
        {"group practice", {"SenderEan", "CertificateEan", "PartnerAssignmentID"}},
        {"group sending", {"TestMode", "EnablePrintCenter", "AutoEnablePrintCenter"}},
        {"group receiving", {"RetrMessages", "JournalTaskPresetDBID", "BillAnswereActionTypeDBID"}},
        {"group certificate", {"CertPassword", "CertRelease"}},
    };
    return Grouped;
}

std::map<std::string, std::string> SettingsByKey(const std::vector<TSettingLine>& lines) {
    std::map<std::string, std::string> settings;
    for (const TSettingLine& line : lines) {
        settings[line.Key] = line.Value;
    }
    return settings;
}

std::string Select(const std::string& id, const std::vector<std::string>& values,
                   const std::string& current) {
    std::string options;
    for (const std::string& value : values) {
        options +=
            "<option" + std::string(value == current ? " selected" : "") + ">" + Html(value) + "</option>";
    }
    return "<select name=\"value\" id=\"" + Html(id) + "\">" + options + "</select>";
}

// Passwords are written, never shown: the field starts empty and says only whether one is set.
std::string Input(const TPageContext& context, const std::string& key, const std::string& value) {
    const std::string id = "setting-" + key;
    if (key == "MediDataPassword" || key == "CertPassword") {
        return "<input type=\"password\" name=\"value\" id=\"" + Html(id) +
               "\" autocomplete=\"new-password\" placeholder=\"" +
               Html(Label(context.Language, value.empty() ? "not set" : "set")) + "\">";
    }
    if (key == "Mode") {
        return Select(id, {"MediPort", "MediDataBox"},
                      value == "1"   ? "MediDataBox"
                      : value == "0" ? "MediPort"
                                     : value);
    }
    if (value == "true" || value == "false") {
        return Select(id, {"true", "false"}, value);
    }
    return "<input type=\"text\" name=\"value\" id=\"" + Html(id) + "\" value=\"" + Html(value) + "\">";
}

std::string SettingForm(const TPageContext& context, const std::string& key, const std::string& value) {
    return PostForm(context, "/configuration/setting",
                    "<input type=\"hidden\" name=\"key\" value=\"" + Html(key) + "\"><label for=\"setting-" +
                        Html(key) + "\">" + Html(Label(context.Language, "setting " + key)) + " <code>" +
                        Html(key) + "</code></label>" + Input(context, key, value),
                    Label(context.Language, "save"));
}

} // namespace

std::string ConfigurationPage(const TPageContext& context, const std::vector<TSettingLine>& lines) {
    const TLanguage language = context.Language;
    const std::map<std::string, std::string> settings = SettingsByKey(lines);
    std::string body;
    for (const TSettingGroup& group : Groups()) {
        body += "<fieldset><legend>" + Html(Label(language, group.Label)) + "</legend>";
        for (const char* key : group.Keys) {
            const auto found = settings.find(key);
            body += SettingForm(context, key, found == settings.end() ? std::string() : found->second);
            if (std::string(key) == "Mode") {
                body += "<p class=\"note\">" + Html(Label(language, "mode explained")) + "</p>";
            }
        }
        body += "</fieldset>";
    }
    body +=
        "<fieldset><legend>" + Html(Label(language, "group certificate")) + "</legend>" +
        "<form method=\"post\" action=\"/configuration/certificate\" enctype=\"multipart/form-data\">"
        "<input type=\"hidden\" name=\"csrf_token\" value=\"" +
        Html(context.CsrfToken) + "\"><label>" + Html(Label(language, "certificate file")) +
        " <input type=\"file\" name=\"certificate\" id=\"certificate\" accept=\".pfx,.p12\"></label><label>" +
        Html(Label(language, "certificate password")) +
        " <input type=\"password\" name=\"password\" id=\"certificate-password\" "
        "autocomplete=\"off\"></label>"
        "<button type=\"submit\">" +
        Html(Label(language, "upload")) + "</button></form></fieldset>";
    body += "<div class=\"actions\">" +
            PostForm(context, "/configuration/check", "", Label(language, "test connection")) + "</div>";
    return Layout(context, Label(language, "configuration"), body);
}

} // namespace hostapp
