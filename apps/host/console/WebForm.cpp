#include "WebForm.hpp"

#include "TextTrim.hpp"

#include <algorithm>
#include <boost/url.hpp>

namespace hostapp {

namespace {

// The console's largest form has three fields; a body of more parts is no form of it.
constexpr std::size_t MaxParts = 16;
// RFC 2046 allows boundaries of up to 70 characters.
constexpr std::size_t MaxBoundaryBytes = 70;

// A parameter of a header value such as `form-data; name="file"` or `multipart/form-data; boundary=x`.
std::string HeaderParameter(const std::string& value, const std::string& name) {
    const std::string key = name + '=';
    std::size_t at = 0;
    while ((at = value.find(key, at)) != std::string::npos) {
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == ';') {
            std::string rest = value.substr(at + key.size());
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
    text.reserve(encoded.size());
    for (const char c : encoded) {
        if (c == '+') {
            text.append("%20");
        } else {
            text.push_back(c);
        }
    }
    std::map<std::string, std::string> fields;
    const auto parsed = boost::urls::parse_query(text);
    if (!parsed) {
        return fields;
    }
    for (const auto& param : *parsed) {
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
    if (boundary.empty() || boundary.size() > MaxBoundaryBytes || !body.starts_with("--" + boundary)) {
        return std::nullopt;
    }
    // Each part is read once from its delimiter to the next, so the work grows with the body, never with
    // the body times the parts.
    const std::string delimiter = "\r\n--" + boundary;
    std::map<std::string, std::string> fields;
    std::size_t at = 2 + boundary.size();
    for (std::size_t parts = 0; parts <= MaxParts; ++parts) {
        if (body.compare(at, 2, "--") == 0) {
            return fields;
        }
        if (body.compare(at, 2, "\r\n") != 0) {
            return std::nullopt;
        }
        // The part's head lines follow the delimiter's line; an empty line ends them.
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        const std::size_t next = headEnd == std::string::npos ? headEnd : body.find(delimiter, headEnd + 4);
        if (next == std::string::npos) {
            return std::nullopt;
        }
        const std::string head = headEnd == at ? std::string() : body.substr(at + 2, headEnd - at - 2);
        if (head.find(delimiter) != std::string::npos) {
            return std::nullopt;
        }
        fields[HeaderParameter(head, "name")] = body.substr(headEnd + 4, next - headEnd - 4);
        at = next + delimiter.size();
    }
    return std::nullopt;
}

std::string CookieValue(const std::string& header, const std::string& name) {
    std::size_t at = 0;
    while (at < header.size()) {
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
