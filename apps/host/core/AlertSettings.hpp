#pragma once

#include "ModuleSettings.hpp"
#include "host/plugin/MainInterface.hpp"

#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// Where the host keeps the e-mail alerts' settings: a section of the host settings of its own, beside the
// module's "MediPort".
inline constexpr const char* AlertsSection = "Alerts";
inline constexpr const char* AlertSmtpUrlKey = "SmtpUrl";
inline constexpr const char* AlertFromKey = "From";
inline constexpr const char* AlertToKey = "To";
inline constexpr const char* AlertUserKey = "User";
inline constexpr const char* AlertPasswordKey = "Password";
inline constexpr const char* AlertLanguageKey = "Language";

// The practice's mail server and who hears from the host: the SMTP URL (smtp://SERVER:PORT for STARTTLS,
// smtps://SERVER:PORT for TLS), the sender, the recipients, and the credentials (none when User is empty).
struct TAlertSettings {
    std::string SmtpUrl;
    std::string From;
    std::vector<std::string> To;
    std::string User;
    std::string Password;
    // The language the e-mails are written in: "de", "fr", "it" or "en" (also when none is stored).
    std::string Language = "en";
};

// Raises host::Exception saying what cannot work: an address that is no smtp:// or smtps:// URL with a
// server, a sender or recipient without "@" (or with spaces, line breaks, commas or angle brackets), no
// recipient, a password without a user, a language other than de, fr, it and en.
void CheckAlertSettings(const TAlertSettings& settings);

// The settings as stored, or nothing when no mail server is set: alerts are off. When off, this is one read
// of one key, so that a service without alerts pays nothing more.
std::optional<TAlertSettings> LoadAlertSettings(host::IMainInterface& host);

// Checks the settings, then stores them all in one transaction; nothing is stored when they cannot work. The
// first time, what was received so far is marked as looked at: alerts tell of what comes from now on.
void SaveAlertSettings(host::IMainInterface& host, const TAlertSettings& settings);

// The stored settings as a person reads them, the password as "***" when one is set; every key with an
// empty value when alerts are off.
std::vector<TSettingLine> DescribeAlertSettings(const std::optional<TAlertSettings>& settings);

// "a@x.ch, b@y.ch" as its addresses, without the spaces around them; empty parts are dropped.
std::vector<std::string> SplitAddresses(const std::string& text);
std::string JoinAddresses(const std::vector<std::string>& addresses);

} // namespace hostapp
