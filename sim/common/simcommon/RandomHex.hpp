#pragma once

#include <cstddef>
#include <string>

namespace simcommon {

// `byteCount` bytes from OpenSSL's generator in lower-case hexadecimal: references and document ids that no
// two runs share.
std::string RandomHex(std::size_t byteCount);

} // namespace simcommon
