/*
 * HTTP helpers for three jobs: picking a target out of Link header lines, encoding one URL path
 * segment, and refusing header names or values that would break a request head. Link values are
 * read by a small cursor-based reader that walks one field value entry by entry. When an entry is
 * malformed, the reader resumes at the next comma outside quotes and angle brackets, so later
 * entries are still seen. Case-insensitive comparison here is ASCII-only and does not depend on
 * the locale.
 */
#include "host/net/HTTPUtils.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace host {

namespace {

// Optional white space in HTTP: spaces and tabs only.
constexpr std::string_view Whitespace = " \t";

bool IsTokenChar(char c) {
    // The token characters of the HTTP grammar are letters, digits and these marks.
    static constexpr std::string_view Marks = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           Marks.find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For example, "  Link \t" trimmed of " \t" gives "Link".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The rel value is a list of relation types separated by white space (RFC 8288, section 3.3).
bool NamesRelation(std::string_view relValue, std::string_view wanted) {
    std::size_t position = 0;
    while ((position = relValue.find_first_not_of(Whitespace, position)) != std::string_view::npos) {
        // min turns a missing separator (npos) into the end of the value.
        const std::size_t end = std::min(relValue.find_first_of(Whitespace, position), relValue.size());
        // For example, the rel value "next  last" with wanted "last" matches at the second type.
        // An empty wanted never matches.
        if (!wanted.empty() && EqualsIgnoringCase(relValue.substr(position, end - position), wanted)) {
            return true;
        }
        position = end;
    }
    return false;
}

// Walks the comma-separated link-values of one Link field value.
class TLinkReader {
public:
    explicit TLinkReader(std::string_view text) : FText(text) {}

    // The next well-formed entry's target and first rel value; false when no entry is left.
    bool Next(std::string_view& target, std::string& rel) {
        for (;;) {
            // Commas are skipped here too, so the separator left by a finished entry and empty
            // entries like ", ," are passed over.
            SkipWhile(" \t,");
            if (AtEnd()) {
                return false;
            }
            if (ReadEntry(target, rel)) {
                return true;
            }
            // A failed entry leaves the cursor somewhere inside it; skipping on from there reaches
            // the start of the next entry.
            SkipToNextEntry();
        }
    }

private:
    bool AtEnd() const { return FPosition >= FText.size(); }
    bool At(char c) const { return !AtEnd() && FText[FPosition] == c; }

    void SkipWhile(std::string_view characters) {
        while (!AtEnd() && characters.find(FText[FPosition]) != std::string_view::npos) {
            ++FPosition;
        }
    }

    // Commas inside a quoted string or inside <...> belong to the entry.
    void SkipToNextEntry() {
        bool quoted = false;
        bool inTarget = false;
        for (; !AtEnd(); ++FPosition) {
            const char c = FText[FPosition];
            // Inside a quoted string, a backslash escapes the next character, which is stepped
            // over so that an escaped quote does not end the string.
            if (quoted && c == '\\') {
                ++FPosition;
            } else if (c == '"' && !inTarget) {
                quoted = !quoted;
            } else if (!quoted && (c == '<' || c == '>')) {
                inTarget = c == '<';
            } else if (c == ',' && !quoted && !inTarget) {
                ++FPosition;
                return;
            }
        }
    }

    bool ReadEntry(std::string_view& target, std::string& rel) {
        if (!ReadTarget(target)) {
            return false;
        }
        // Cleared so that an entry without rel reports an empty rel, which names no relation, and
        // not the previous entry's rel.
        rel.clear();
        bool relSeen = false;
        for (;;) {
            SkipWhile(Whitespace);
            // The comma is left for Next to skip. Anything other than ';' after the target or a
            // parameter makes the entry malformed.
            if (AtEnd() || At(',')) {
                return true;
            }
            if (!At(';')) {
                return false;
            }
            ++FPosition;
            if (!ReadParameter(rel, relSeen)) {
                return false;
            }
        }
    }

    bool ReadTarget(std::string_view& target) {
        if (!At('<')) {
            return false;
        }
        // The target is the raw text between '<' and the first '>', with no further checks:
        // "</items?page=2>" gives "/items?page=2".
        const std::size_t close = FText.find('>', FPosition);
        if (close == std::string_view::npos) {
            return false;
        }
        target = FText.substr(FPosition + 1, close - FPosition - 1);
        FPosition = close + 1;
        return true;
    }

    // Only the first rel parameter counts (RFC 8288, section 3.3).
    bool ReadParameter(std::string& rel, bool& relSeen) {
        SkipWhile(Whitespace);
        const std::string_view name = ReadToken();
        if (name.empty()) {
            return false;
        }
        SkipWhile(Whitespace);
        std::string value;
        // A parameter may lack a value; it then counts with the empty value.
        if (At('=')) {
            ++FPosition;
            SkipWhile(Whitespace);
            if (!ReadValue(value)) {
                return false;
            }
        }
        if (!relSeen && EqualsIgnoringCase(name, "rel")) {
            rel = std::move(value);
            relSeen = true;
        }
        return true;
    }

    bool ReadValue(std::string& value) {
        if (At('"')) {
            return ReadQuoted(value);
        }
        value = ReadToken();
        // An empty token, e.g. right after "rel=", fails the entry.
        return !value.empty();
    }

    bool ReadQuoted(std::string& value) {
        for (++FPosition; !AtEnd(); ++FPosition) {
            char c = FText[FPosition];
            if (c == '"') {
                ++FPosition;
                return true;
            }
            // The character after a backslash is taken as it stands.
            if (c == '\\' && ++FPosition < FText.size()) {
                c = FText[FPosition];
            }
            value += c;
        }
        // Reaching the end without a closing quote fails the entry.
        return false;
    }

    std::string_view ReadToken() {
        const std::size_t start = FPosition;
        while (!AtEnd() && IsTokenChar(FText[FPosition])) {
            ++FPosition;
        }
        return FText.substr(start, FPosition - start);
    }

    std::string_view FText;
    std::size_t FPosition = 0;
};

} // namespace

// Example: for "Link: </p2>; rel=\"next\", </p9>; rel=last" and rel "last", the first entry's rel
// is "next" and the second's is "last", so "/p9" comes back. Lines are tried in order, and the
// first match wins.
std::string THTTPUtils::GetHeaderLink(const std::vector<std::string>& headerLines, const std::string& rel) {
    for (const std::string& line : headerLines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos ||
            !EqualsIgnoringCase(Trim(std::string_view(line).substr(0, colon), Whitespace), "Link")) {
            continue;
        }
        // CR and LF are trimmed too, in case the line still carries its ending.
        TLinkReader reader(Trim(std::string_view(line).substr(colon + 1), " \t\r\n"));
        std::string_view target;
        std::string relValue;
        while (reader.Next(target, relValue)) {
            if (NamesRelation(relValue, rel)) {
                return std::string(target);
            }
        }
    }
    return {};
}

std::string THTTPUtils::EncodePathSegment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") {
        throw Exception("'" + std::string(text) + "' cannot stand as one URL path segment");
    }
    // For example, "a/b c" becomes "a%2Fb%20c", so the slash cannot split the segment.
    return boost::urls::encode(text, boost::urls::unreserved_chars);
}

void THTTPUtils::CheckHeaderValue(std::string_view name, std::string_view value) {
    if (!IsToken(name)) {
        throw Exception("Invalid HTTP header name");
    }
    // The explicit length keeps the NUL in the set; a plain literal would end before it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw Exception("HTTP header " + std::string(name) + " holds CR, LF or NUL");
    }
}

} // namespace host
