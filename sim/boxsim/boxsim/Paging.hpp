#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace boxsim {

inline constexpr std::size_t MaxPageSize = 1000;

// "limit" and a cursor parameter of a list request. A cursor is the position the page starts after (an
// offset for the participants, the last seen notification for notifications, which vanish once fetched).
struct TPageRequest {
    std::size_t Limit = MaxPageSize;
    std::uint64_t Cursor = 0;
};

// Throws std::invalid_argument for a limit outside 1..1000 or a cursor that is not a number.
TPageRequest ReadPageRequest(std::string_view target, const std::string& cursorName);

// The value of a "Link" header that names the next page: `<listUrl?limit=L&cursor=C>; rel="next"`.
std::string NextPageLink(const std::string& listUrl, std::size_t limit, const std::string& cursorName,
                         std::uint64_t cursor);

} // namespace boxsim
