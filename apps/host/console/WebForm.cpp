/*
 * Reads what browsers submit. Url-encoded forms become a field map through Boost.URL's query
 * parser, multipart/form-data bodies are cut into parts at the boundary the content type names,
 * and a Cookie header yields one cookie's value. HeaderParameter reads both the content type's
 * boundary and each part's name.
 */
#include "WebForm.hpp"

#include "TextTrim.hpp"

#include <algorithm>
#include <boost/url.hpp>

namespace hostapp {

namespace {

// A parameter of a header value such as `form-data; name="file"` or `multipart/form-data; boundary=x`.
std::string HeaderParameter(const std::string& value, const std::string& name) {
    const std::string key = name + '=';
    std::size_t at = 0;
    while ((at = value.find(key, at)) != std::string::npos) {
        // A match counts only at the start or after a space or ';', so looking up "name" in
        // `form-data; filename="a"; name="b"` skips the "name=" inside "filename=" and returns
        // "b".
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == ';') {
            std::string rest = value.substr(at + key.size());
            // A quoted value ends at the next quote, and an unquoted one at the next ';', trimmed.
            if (!rest.empty() && rest.front() == '"') {
                return rest.substr(1, rest.find('"', 1) - 1);
            }
            return Trimmed(rest.substr(0, rest.find(';')));
        }
        at += key.size();
    }
    return {};
}

} // namespace

std::map<std::string, std::string> FormFields(const std::string& encoded) {
    // Browsers write a space as "+" in forms, and a "+" itself as "%2B".
    std::string text;
    for (const char c : encoded) {
        text += c == '+' ? std::string("%20") : std::string(1, c);
    }
    std::map<std::string, std::string> fields;
    const auto parsed = boost::urls::parse_query(text);
    // A query the parser rejects yields no fields at all, not the fields before the bad spot.
    if (!parsed) {
        return fields;
    }
    for (const auto& param : *parsed) {
        // A name written with no '=' maps to an empty string.
        fields[param.key.decode()] = param.has_value ? param.value.decode() : std::string();
    }
    return fields;
}

std::optional<std::map<std::string, std::string>> MultipartFields(const std::string& contentType,
                                                                  const std::string& body) {
    if (contentType.rfind("multipart/form-data", 0) != 0) {
        return std::nullopt;
    }
    const std::string boundary = HeaderParameter(contentType, "boundary");
    if (boundary.empty()) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + boundary;
    std::map<std::string, std::string> fields;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        // A delimiter followed by "--" is the closing one. With boundary "x", the body
        // `--x\r\nContent-Disposition: form-data; name="a"\r\n\r\n1\r\n--x--` gives one field, a =
        // "1".
        if (body.compare(at, 2, "--") == 0) {
            return fields;
        }
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        const std::size_t next = body.find("\r\n" + delimiter, headEnd);
        if (headEnd == std::string::npos || next == std::string::npos) {
            return std::nullopt;
        }
        const std::string head = body.substr(at, headEnd - at);
        const std::string name = HeaderParameter(head, "name");
        fields[name] = body.substr(headEnd + 4, next - headEnd - 4);
        // Stepping past the CRLF starts the next turn at the delimiter itself. A part without its
        // blank line or a following delimiter, or a body that never closes, gives nothing.
        at = next + 2;
    }
    return std::nullopt;
}

std::string CookieValue(const std::string& header, const std::string& name) {
    std::size_t at = 0;
    while (at < header.size()) {
        // The last pair has no ';' after it, so find's npos is clamped to the header's end.
        const std::size_t end = std::min(header.find(';', at), header.size());
        const std::string pair = Trimmed(header.substr(at, end - at));
        if (pair.rfind(name + '=', 0) == 0) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return {};
}

} // namespace hostapp
