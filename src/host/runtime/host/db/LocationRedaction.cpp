#include "host/db/LocationRedaction.hpp"

#include "host/db/HostDatabase.hpp"

#include <algorithm>
#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cctype>
#include <string_view>
#include <vector>

namespace host::db {

namespace {

constexpr std::string_view Mask = "***";
constexpr std::string_view PasswordKey = "password";

bool IsPasswordKey(std::string_view key) {
    return boost::urls::grammar::ci_is_equal(key, PasswordKey);
}

bool IsSpace(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// Where a password value is written in a text, quotes included.
struct TSpan {
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// Skips one value of a connection string, quoted or bare, with libpq's backslash escapes; returns where it
// ends. A bare value also ends where a URI parameter or a quoted message text would end it. An unterminated
// quote runs to the end.
std::size_t EndOfValue(std::string_view text, std::size_t at) {
    const bool quoted = at < text.size() && text[at] == '\'';
    at += quoted ? 1 : 0;
    while (at < text.size()) {
        const char character = text[at];
        if (quoted ? character == '\'' : (IsSpace(character) || character == '&' || character == '"')) {
            return at + (quoted ? 1 : 0);
        }
        at += character == '\\' ? 2 : 1;
    }
    return text.size();
}

// Every value given to a "password" keyword in the text ("password=...", "PASSWORD = '...'"), as a libpq
// connection string or a URI's query writes it.
std::vector<TSpan> KeywordPasswords(std::string_view text) {
    std::vector<TSpan> spans;
    for (std::size_t at = 0; at + PasswordKey.size() <= text.size(); ++at) {
        const bool startsWord =
            at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        if (!startsWord || !IsPasswordKey(text.substr(at, PasswordKey.size()))) {
            continue;
        }
        std::size_t next = at + PasswordKey.size();
        while (next < text.size() && IsSpace(text[next])) {
            ++next;
        }
        if (next == text.size() || text[next] != '=') {
            continue;
        }
        ++next;
        while (next < text.size() && text[next] == ' ') {
            ++next;
        }
        // Masked already, as part of the location the message quotes.
        if (text.substr(next, Mask.size()) == Mask) {
            continue;
        }
        spans.push_back({next, EndOfValue(text, next)});
        at = spans.back().End;
    }
    return spans;
}

// The password of every "scheme://user:password@" in the text.
std::vector<TSpan> UserInformationPasswords(std::string_view text) {
    std::vector<TSpan> spans;
    for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
        const std::size_t begin = at + 3;
        std::size_t end = begin;
        while (end < text.size() && text[end] != '@' && text[end] != '/' && text[end] != '"' &&
               !IsSpace(text[end])) {
            ++end;
        }
        const std::size_t colon = text.substr(begin, end - begin).find(':');
        if (end < text.size() && text[end] == '@' && colon != std::string_view::npos &&
            text.substr(begin + colon + 1, end - begin - colon - 1) != Mask) {
            spans.push_back({begin + colon + 1, end});
        }
    }
    return spans;
}

// The text with each span replaced by the mask; spans that overlap are masked as one.
std::string Masked(std::string text, std::vector<TSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Begin < b.Begin; });
    std::vector<TSpan> merged;
    for (const TSpan& span : spans) {
        if (!merged.empty() && span.Begin <= merged.back().End) {
            merged.back().End = std::max(merged.back().End, span.End);
        } else if (span.End > span.Begin) {
            merged.push_back(span);
        }
    }
    for (auto span = merged.rbegin(); span != merged.rend(); ++span) {
        text.replace(span->Begin, span->End - span->Begin, Mask);
    }
    return text;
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

void ReplaceAll(std::string& text, std::string_view what, std::string_view replacement) {
    if (what.empty()) {
        return;
    }
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + replacement.size())) {
        text.replace(at, what.size(), replacement);
    }
}

} // namespace

std::string RedactedLocation(const std::string& location) {
    if (IsServerUri(location)) {
        return RedactedUri(location);
    }
    return IsConnectionString(location) ? Masked(location, KeywordPasswords(location)) : location;
}

std::string RedactedIn(std::string text, const std::string& location) {
    // libpq quotes an address it cannot read, password and all; the whole of it is then shown as we show it.
    const std::string redacted = RedactedLocation(location);
    if (redacted != location) {
        ReplaceAll(text, location, redacted);
        ReplaceAll(text, ConnectionTarget(location), redacted);
    }
    if (!IsServerLocation(location)) {
        return text;
    }
    std::vector<TSpan> spans = KeywordPasswords(text);
    for (const TSpan& span : UserInformationPasswords(text)) {
        spans.push_back(span);
    }
    return Masked(std::move(text), std::move(spans));
}

} // namespace host::db
