#pragma once

#include <string>
#include <string_view>

namespace boxsim {

// Standard base64 with padding, through OpenSSL.
std::string Base64(std::string_view bytes);
// Throws std::invalid_argument for text that is not base64.
std::string FromBase64(std::string_view text);

} // namespace boxsim
