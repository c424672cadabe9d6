#pragma once

#include "host/core/Api.hpp"

#include <string>

namespace host {

// The SHA-256 digest of the text in lower-case hexadecimal digits: a fingerprint that may be stored where the
// text itself (a password among it) must not be.
HOST_API std::string Sha256Hex(const std::string& text);

} // namespace host
