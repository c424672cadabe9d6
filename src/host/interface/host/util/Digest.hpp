#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The SHA-256 digest in lower-case hexadecimal digits: a fingerprint that may be stored where the text itself
// (a password among it) must not be, and what identifies a document by its content alone.
HOST_API std::string Sha256Hex(std::string_view text);
HOST_API std::string Sha256Hex(const TBytes& bytes);

// Bytes as lower-case hexadecimal digits.
HOST_API std::string LowerHex(const unsigned char* data, std::size_t size);

// `byteCount` bytes from OpenSSL's random generator as hexadecimal digits: a token or boundary nobody can
// guess.
HOST_API std::string RandomHex(std::size_t byteCount);

} // namespace host
