/*
 * Reads multipart/form-data bodies. FormDataBoundary takes the boundary from a Content-Type value,
 * and ReadFormData splits a body at that boundary into parts, each with its name, file name,
 * content type and body. Header parameters are parsed by Beast's param_list and unquoted here.
 * Malformed input throws std::invalid_argument.
 */
#include "boxsim/Multipart.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <stdexcept>

namespace boxsim {

namespace http = boost::beast::http;

namespace {

// Strips only spaces and tabs, the whitespace found around header values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits "type; a=b; c=d" into the type and a parameter list that Beast reads, quoting rules included.
std::pair<std::string_view, http::param_list> TypeAndParameters(std::string_view value) {
    const std::size_t semicolon = value.find(';');
    const std::string_view type = Trim(value.substr(0, semicolon));
    // The parameter text keeps its leading semicolon, the form param_list reads, e.g. form-data;
    // name=a gives the type form-data and the parameters ; name=a.
    const std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view{} : value.substr(semicolon);
    return {type, http::param_list{rest}};
}

// Drops the surrounding quotes and backslash escapes, e.g. the quoted text "a\"b" gives a"b. A
// value that does not start with a quote is returned as it is.
std::string Unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') {
        return std::string(value);
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash just before the closing quote is kept as a literal character.
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    return text;
}

void ReadDisposition(std::string_view value, TFormPart& part) {
    const auto [type, parameters] = TypeAndParameters(value);
    if (!boost::beast::iequals(type, "form-data")) {
        throw std::invalid_argument("a part's Content-Disposition must be form-data");
    }
    // Parameters other than name and filename are ignored, and a repeated one overwrites the
    // earlier value.
    for (const auto& parameter : parameters) {
        if (boost::beast::iequals(parameter.first, "name")) {
            part.Name = Unquote(parameter.second);
        } else if (boost::beast::iequals(parameter.first, "filename")) {
            part.FileName = Unquote(parameter.second);
        }
    }
}

void ReadPartHeaders(std::string_view headers, TFormPart& part) {
    while (!headers.empty()) {
        const std::size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        // A last line without a trailing CRLF is still read as a header.
        headers = end == std::string_view::npos ? std::string_view{} : headers.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            throw std::invalid_argument("a part header line has no colon");
        }
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (boost::beast::iequals(name, "Content-Disposition")) {
            ReadDisposition(value, part);
        } else if (boost::beast::iequals(name, "Content-Type")) {
            part.ContentType = std::string(value);
        }
    }
}

TFormPart ReadPart(std::string_view raw) {
    // The first blank line ends the part headers. Everything after it, up to the next delimiter,
    // is the part's body, byte for byte.
    const std::size_t headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
        throw std::invalid_argument("a part has no end of its headers");
    }
    TFormPart part;
    ReadPartHeaders(raw.substr(0, headerEnd), part);
    part.Body = raw.substr(headerEnd + 4);
    return part;
}

} // namespace

std::optional<std::string> FormDataBoundary(std::string_view contentType) {
    const auto [type, parameters] = TypeAndParameters(contentType);
    if (!boost::beast::iequals(type, "multipart/form-data")) {
        return std::nullopt;
    }
    for (const auto& parameter : parameters) {
        if (boost::beast::iequals(parameter.first, "boundary")) {
            std::string boundary = Unquote(parameter.second);
            // A boundary needs 1 to 70 characters. An empty or longer one is skipped, and the
            // search goes on with any later boundary parameter.
            if (!boundary.empty() && boundary.size() <= 70) {
                return boundary;
            }
        }
    }
    return std::nullopt;
}

std::vector<TFormPart> ReadFormData(std::string_view body, const std::string& boundary) {
    const std::string first = "--" + boundary;
    const std::string delimiter = "\r\n--" + boundary;
    // Anything before the first delimiter is a preamble that carries no part.
    std::size_t position = body.substr(0, first.size()) == first ? 0 : body.find(delimiter);
    if (position == std::string_view::npos) {
        throw std::invalid_argument("the body holds no part boundary");
    }
    // The body may start directly with the boundary, with no CRLF before it. position then moves
    // past the matched text, e.g. boundary X at offset 0 moves it to 3.
    position += position == 0 ? first.size() : delimiter.size();
    std::vector<TFormPart> parts;
    for (;;) {
        const std::string_view after = body.substr(position);
        // A delimiter followed by "--" is the closing one, and any epilogue after it is ignored. A
        // body with only a closing delimiter gives no parts.
        if (after.substr(0, 2) == "--") {
            return parts;
        }
        if (after.substr(0, 2) != "\r\n") {
            throw std::invalid_argument("a part boundary is not followed by a line break");
        }
        // The part runs from just after the CRLF that follows the delimiter up to the CRLF that
        // starts the next delimiter.
        const std::size_t next = body.find(delimiter, position + 2);
        if (next == std::string_view::npos) {
            throw std::invalid_argument("the body ends without a closing boundary");
        }
        parts.push_back(ReadPart(body.substr(position + 2, next - position - 2)));
        position = next + delimiter.size();
    }
}

} // namespace boxsim
