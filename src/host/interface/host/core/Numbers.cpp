/*
 * Parses a whole decimal int64 with std::from_chars and refuses empty text, leftover characters
 * and out-of-range values such as "9223372036854775808".
 */
#include "host/core/Numbers.hpp"

#include <charconv>

namespace host {

std::optional<std::int64_t> TryStrToInt64(std::string_view text) {
    std::int64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace host
