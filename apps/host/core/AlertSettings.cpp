/*
 * Checks, stores, loads and shows the settings of the e-mail alerts. The addresses travel as a
 * vector in memory and as one comma-joined string in the host settings: SplitAddresses and
 * JoinAddresses convert between the two. SaveAlertSettings runs CheckAlertSettings before it
 * writes anything. It then writes every key, and on the first save the incoming mark of the alert
 * log, inside one database transaction. LoadAlertSettings treats an empty SMTP URL as "alerts off"
 * and reads nothing more.
 */
#include "AlertSettings.hpp"

#include "AlertLog.hpp"
#include "SmtpAddress.hpp"
#include "TextTrim.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"

namespace hostapp {

namespace {

// A mailbox as SMTP's envelope and a header take it without quoting: something, "@", a domain. What would
// end a header line or a list, or start a display name, is refused rather than quoted.
void CheckAddress(const std::string& address, const std::string& role) {
    const auto at = address.find('@');
    // At least one character must stand on each side of the first "@": "@x.ch" and "a@" are
    // refused, while "a@b" passes this test.
    if (at == std::string::npos || at == 0 || at + 1 == address.size()) {
        throw host::Exception("The " + role + " address \"" + address +
                              "\" is no e-mail address (NAME@DOMAIN)");
    }
    // Read as unsigned char, so that bytes from 0x80 up (UTF-8) are not negative and pass. The
    // test `<= ' '` refuses the space and every control character, and 0x7f refuses DEL.
    for (const unsigned char letter : address) {
        if (letter <= ' ' || letter == 0x7f || letter == ',' || letter == ';' || letter == '<' ||
            letter == '>' || letter == '"') {
            throw host::Exception(
                "The " + role + " address \"" + address +
                "\" holds a space, line break, comma, quote or angle bracket; give the bare "
                "address NAME@DOMAIN");
        }
    }
}

} // namespace

std::vector<std::string> SplitAddresses(const std::string& text) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    while (start <= text.size()) {
        // `min` turns `npos` (no further comma) into the text's end, so the last piece runs to the
        // end.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string address = Trimmed(std::string_view(text).substr(start, end - start));
        if (!address.empty()) {
            addresses.push_back(address);
        }
        start = end + 1;
    }
    return addresses;
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
    std::string joined;
    for (const std::string& address : addresses) {
        joined += (joined.empty() ? "" : ",") + address;
    }
    return joined;
}

void CheckAlertSettings(const TAlertSettings& settings) {
    // Called only for the check it makes on the URL; its result is not kept.
    ReadSmtpAddress(settings.SmtpUrl);
    CheckAddress(settings.From, "sender");
    // An empty list is refused before the loop, which would otherwise accept it by checking
    // nothing.
    if (settings.To.empty()) {
        throw host::Exception("No recipient: give at least one address with --to");
    }
    for (const std::string& recipient : settings.To) {
        CheckAddress(recipient, "recipient");
    }
    // A user without a password is allowed; only the reverse is refused.
    if (settings.User.empty() && !settings.Password.empty()) {
        throw host::Exception("A password without a user: give the mail server's user with --user");
    }
    // Other codes would still be written in English by AlertText. This check keeps the stored
    // value to the four that have texts of their own.
    if (settings.Language != "de" && settings.Language != "fr" && settings.Language != "it" &&
        settings.Language != "en") {
        throw host::Exception("The e-mails' language must be de, fr, it or en, not '" + settings.Language +
                              "'");
    }
    // Only CR and LF are refused in the credentials; spaces and every other character pass.
    if (settings.User.find_first_of("\r\n") != std::string::npos ||
        settings.Password.find_first_of("\r\n") != std::string::npos) {
        throw host::Exception("The mail server's user or password holds a line break");
    }
}

std::optional<TAlertSettings> LoadAlertSettings(host::IMainInterface& host) {
    host::IGlobalSettings& store = *host.GetGlobalSettings();
    TAlertSettings settings;
    settings.SmtpUrl = store.ReadString(AlertsSection, AlertSmtpUrlKey);
    // Returns at once, so an unconfigured host reads only this key.
    if (settings.SmtpUrl.empty()) {
        return std::nullopt;
    }
    settings.From = store.ReadString(AlertsSection, AlertFromKey);
    // Stored comma-joined by SaveAlertSettings.
    settings.To = SplitAddresses(store.ReadString(AlertsSection, AlertToKey));
    settings.User = store.ReadString(AlertsSection, AlertUserKey);
    settings.Password = store.ReadString(AlertsSection, AlertPasswordKey);
    // An empty stored language keeps the struct's default "en".
    if (const std::string language = store.ReadString(AlertsSection, AlertLanguageKey); !language.empty()) {
        settings.Language = language;
    }
    return settings;
}

void SaveAlertSettings(host::IMainInterface& host, const TAlertSettings& settings) {
    // Raises before the first write, so refused settings leave the store as it was.
    CheckAlertSettings(settings);
    host::IGlobalSettings& store = *host.GetGlobalSettings();
    host.GetDatabase()->InTransaction([&] {
        store.WriteString(AlertsSection, AlertSmtpUrlKey, settings.SmtpUrl);
        store.WriteString(AlertsSection, AlertFromKey, settings.From);
        store.WriteString(AlertsSection, AlertToKey, JoinAddresses(settings.To));
        store.WriteString(AlertsSection, AlertUserKey, settings.User);
        store.WriteString(AlertsSection, AlertPasswordKey, settings.Password);
        store.WriteString(AlertsSection, AlertLanguageKey, settings.Language);
        // Alerts tell of what comes from now on: responses stored before alerts were first turned on are
        // not mailed.
        TAlertLog log(host.GetDatabase());
        // Set only while no mark exists, so a later save of changed settings does not move it. The
        // mark becomes the item store's last id at this moment.
        if (!log.IncomingMark()) {
            log.SetIncomingMark(host::TItemStore(host.GetDatabase()).LastId());
        }
    });
}

std::vector<TSettingLine> DescribeAlertSettings(const std::optional<TAlertSettings>& settings) {
    // With alerts off, the default struct supplies empty fields. Its Language would still read
    // "en", so that line is blanked separately below.
    const TAlertSettings shown = settings.value_or(TAlertSettings{});
    return {{AlertSmtpUrlKey, shown.SmtpUrl},
            {AlertFromKey, shown.From},
            {AlertToKey, JoinAddresses(shown.To)},
            {AlertUserKey, shown.User},
            {AlertPasswordKey, shown.Password.empty() ? "" : "***"},
            {AlertLanguageKey, settings ? shown.Language : std::string()}};
}

} // namespace hostapp
