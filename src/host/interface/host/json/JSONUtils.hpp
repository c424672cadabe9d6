#pragma once

#include "host/core/Api.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

namespace host {

class HOST_API TJSONUtils {
public:
    // True when the text, after leading white space, starts like a JSON object or array.
    static bool GuessIsJSON(std::string_view text);
    // The member as text: a string as it stands, a number or Boolean in its JSON spelling, and the empty text
    // for a missing member, null, an object or an array.
    static std::string SafeAsString(const boost::json::object& object, std::string_view name);
    // Parses JSON text; raises host::Exception with the parser's reason for text that is no JSON. The value's
    // nodes come from `storage` (the default heap when none is given).
    static boost::json::value Parse(std::string_view text, boost::json::storage_ptr storage = {});
    // The value as JSON text for people: one member or element per line, indented by two spaces a level.
    static std::string ToIndentedJSON(const boost::json::value& value);
};

} // namespace host
