/*
 * Helpers around Boost.JSON: a cheap guess whether text is JSON, tolerant member reading, parsing
 * that raises host::Exception in place of an error code, and pretty-printing by a recursive walk
 * that appends into one growing string.
 */
#include "host/json/JSONUtils.hpp"

#include "host/core/Exception.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace host {

bool TJSONUtils::GuessIsJSON(std::string_view text) {
    // Only the first non-blank character is checked, so text such as "[oops" counts as JSON. Empty
    // or all-blank text gives false.
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

std::string TJSONUtils::SafeAsString(const boost::json::object& object, std::string_view name) {
    const auto* member = object.if_contains(name);
    if (member == nullptr) {
        return {};
    }
    switch (member->kind()) {
    case boost::json::kind::string:
        return std::string(member->get_string());
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
    case boost::json::kind::bool_:
        // serialize gives the JSON spelling as Boost.JSON writes it, e.g. 42 becomes "42" and true
        // becomes "true".
        return boost::json::serialize(*member);
    default:
        return {};
    }
}

boost::json::value TJSONUtils::Parse(std::string_view text, boost::json::storage_ptr storage) {
    boost::system::error_code error;
    // The error_code overload reports bad text through `error` instead of throwing, so its message
    // can be raised as host's own exception.
    boost::json::value value = boost::json::parse(text, error, std::move(storage));
    if (error) {
        throw Exception("The text is no valid JSON: " + error.message());
    }
    return value;
}

namespace {

// Appends the value at nesting level `depth`. Members and elements sit two spaces deeper than the
// closing bracket, so {"a":[1]} becomes "{\n  \"a\": [\n    1\n  ]\n}". Empty containers fall to
// the last branch and print as {} or [] on one line.
void AppendIndented(std::string& text, const boost::json::value& value, std::size_t depth) {
    const std::string inner(2 * (depth + 1), ' ');
    const std::string outer(2 * depth, ' ');
    if (value.is_object() && !value.as_object().empty()) {
        text += "{\n";
        bool first = true;
        for (const auto& member : value.as_object()) {
            text += first ? "" : ",\n";
            first = false;
            text += inner;
            // The key goes through serialize as a JSON string so that it gets its quotes and
            // escapes.
            text += boost::json::serialize(boost::json::value(member.key()));
            text += ": ";
            AppendIndented(text, member.value(), depth + 1);
        }
        text += '\n';
        text += outer;
        text += '}';
    } else if (value.is_array() && !value.as_array().empty()) {
        text += "[\n";
        bool first = true;
        for (const auto& element : value.as_array()) {
            text += first ? "" : ",\n";
            first = false;
            text += inner;
            AppendIndented(text, element, depth + 1);
        }
        text += '\n';
        text += outer;
        text += ']';
    } else {
        text += boost::json::serialize(value);
    }
}

} // namespace

std::string TJSONUtils::ToIndentedJSON(const boost::json::value& value) {
    std::string text;
    AppendIndented(text, value, 0);
    return text;
}

} // namespace host
