#pragma once

#include "host/core/Api.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace host {

class HOST_API THTTPUtils {
public:
    // The target of the first Link entry (RFC 8288) whose rel parameter names the relation type `rel`, from
    // "Name: value" header lines; the empty text when there is none. Header names, parameter names and
    // relation types compare case-insensitively; a malformed entry is skipped, not fatal, because a paging
    // link is an offer the caller can do without.
    static std::string GetHeaderLink(const std::vector<std::string>& headerLines, const std::string& rel);

    // The text as exactly one URL path segment: everything but RFC 3986 unreserved characters is
    // percent-encoded. The empty text, "." and ".." raise host::Exception: servers resolve a dot segment even
    // when percent-encoded, so no encoding keeps it one segment.
    static std::string EncodePathSegment(std::string_view text);

    // Raises host::Exception when the name is not an HTTP token or the value holds CR, LF or NUL, which would
    // split or cut the request head. The value never appears in the message: it may be a password.
    static void CheckHeaderValue(std::string_view name, std::string_view value);
};

} // namespace host
