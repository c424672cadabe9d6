/*
 * Small helpers around Boost.JSON: a quick shape check, a lenient read of a member as text, and a
 * parse that throws host::Exception instead of returning an error code.
 */
#include "host/json/JSONUtils.hpp"

#include "host/core/Exception.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace host {

// Looks only at the first non-blank character: "  [1" counts as JSON, while an empty or all-blank
// text does not. Nothing beyond that character is validated.
bool TJSONUtils::GuessIsJSON(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

std::string TJSONUtils::SafeAsString(const boost::json::object& object, std::string_view name) {
    const auto* member = object.if_contains(name);
    if (member == nullptr) {
        return {};
    }
    // Strings come back without quotes, numbers and booleans in their JSON spelling; null, arrays,
    // objects and a missing member all give an empty string.
    switch (member->kind()) {
    case boost::json::kind::string:
        return std::string(member->get_string());
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
    case boost::json::kind::bool_:
        return boost::json::serialize(*member);
    default:
        return {};
    }
}

boost::json::value TJSONUtils::Parse(std::string_view text) {
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    if (error) {
        throw Exception("The text is no valid JSON: " + error.message());
    }
    return value;
}

} // namespace host
