#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <string>
#include <string_view>

namespace host {

// The SHA-256 digest in lower-case hexadecimal digits: a fingerprint that may be stored where the text itself
// (a password among it) must not be, and what identifies a document by its content alone.
HOST_API std::string Sha256Hex(std::string_view text);
HOST_API std::string Sha256Hex(const TBytes& bytes);

} // namespace host
