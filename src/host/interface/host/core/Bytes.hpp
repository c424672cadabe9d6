#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Raw bytes: invoice content, certificate data and meta blocks alike. Kept apart from text (std::string,
// UTF-8) so that a conversion between the two is always written out.
using TBytes = std::vector<std::uint8_t>;

inline TBytes BytesOf(std::string_view text) {
    return TBytes(text.begin(), text.end());
}

inline std::string StringOf(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace host
