#include "host/db/LocationRedaction.hpp"

#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <string_view>
#include <vector>

namespace host::db {

namespace {

constexpr std::string_view Mask = "***";

bool IsPasswordKey(std::string_view key) {
    return boost::urls::grammar::ci_is_equal(key, std::string_view("password"));
}

bool IsSpace(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// A password value in a connection string: where it is written, quotes included, and what it says.
struct TWrittenPassword {
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::string Value;
};

// Reads one value of a connection string, quoted or bare, with libpq's backslash escapes; `at` ends right
// after it. An unterminated quote runs to the end.
std::string ReadValue(std::string_view text, std::size_t& at) {
    const bool quoted = at < text.size() && text[at] == '\'';
    at += quoted ? 1 : 0;
    std::string value;
    while (at < text.size() && (quoted || !IsSpace(text[at]))) {
        const char character = text[at++];
        if (quoted && character == '\'') {
            break;
        }
        if (character == '\\' && at < text.size()) {
            value += text[at++];
        } else {
            value += character;
        }
    }
    return value;
}

// The password values of a libpq "keyword=value" connection string; none when the text is no such string.
std::vector<TWrittenPassword> ConnectionStringPasswords(std::string_view text) {
    std::vector<TWrittenPassword> passwords;
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
    };
    for (skipSpace(); at < text.size(); skipSpace()) {
        const std::size_t keywordBegin = at;
        while (at < text.size() && text[at] != '=' && !IsSpace(text[at])) {
            ++at;
        }
        const std::string_view keyword = text.substr(keywordBegin, at - keywordBegin);
        skipSpace();
        if (at == text.size() || text[at] != '=') {
            break;
        }
        ++at;
        skipSpace();
        const std::size_t valueBegin = at;
        std::string value = ReadValue(text, at);
        if (IsPasswordKey(keyword)) {
            passwords.push_back({valueBegin, at, std::move(value)});
        }
    }
    return passwords;
}

std::string RedactedUri(const std::string& uri) {
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed) {
        return "postgresql://(unreadable address)";
    }
    boost::urls::url url(*parsed);
    if (url.has_password()) {
        url.set_password(Mask);
    }
    auto parameters = url.params();
    for (auto parameter = parameters.begin(); parameter != parameters.end(); ++parameter) {
        if (IsPasswordKey((*parameter).key)) {
            parameter = parameters.set(parameter, Mask);
        }
    }
    return std::string(url.buffer());
}

void AddWrittenAndDecoded(std::vector<std::string>& passwords, boost::urls::pct_string_view written) {
    passwords.emplace_back(written);
    passwords.push_back(written.decode());
}

std::vector<std::string> UriPasswords(const std::string& uri) {
    std::vector<std::string> passwords;
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed) {
        return passwords;
    }
    if (parsed->has_password()) {
        AddWrittenAndDecoded(passwords, parsed->encoded_password());
    }
    for (const auto parameter : parsed->encoded_params()) {
        if (IsPasswordKey(parameter.key.decode())) {
            AddWrittenAndDecoded(passwords, parameter.value);
        }
    }
    return passwords;
}

std::vector<std::string> PasswordsIn(const std::string& location) {
    if (IsServerLocation(location)) {
        return UriPasswords(location);
    }
    std::vector<std::string> passwords;
    for (auto& password : ConnectionStringPasswords(location)) {
        passwords.push_back(location.substr(password.Begin, password.End - password.Begin));
        passwords.push_back(std::move(password.Value));
    }
    return passwords;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view replacement) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + replacement.size())) {
        text.replace(at, what.size(), replacement);
    }
}

} // namespace

std::string RedactedLocation(const std::string& location) {
    if (IsServerLocation(location)) {
        return RedactedUri(location);
    }
    std::string redacted = location;
    const auto passwords = ConnectionStringPasswords(location);
    for (auto password = passwords.rbegin(); password != passwords.rend(); ++password) {
        redacted.replace(password->Begin, password->End - password->Begin, Mask);
    }
    return redacted;
}

std::string RedactedIn(std::string text, const std::string& location) {
    // libpq quotes an address it cannot read, password and all.
    if (const std::string redacted = RedactedLocation(location); redacted != location) {
        ReplaceAll(text, location, redacted);
    }
    for (const std::string& password : PasswordsIn(location)) {
        if (!password.empty()) {
            ReplaceAll(text, password, Mask);
        }
    }
    return text;
}

} // namespace host::db
