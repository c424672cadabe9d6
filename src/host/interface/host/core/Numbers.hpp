#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The text as a whole decimal integer (optional leading "-", no spaces, no "+"), or nothing.
HOST_API std::optional<std::int64_t> TryStrToInt64(std::string_view text);

} // namespace host
