#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <string>

namespace host {

// The SHA-256 of the bytes, in lower-case hexadecimal: what identifies a document by its content alone.
HOST_API std::string Sha256Hex(const TBytes& bytes);

} // namespace host
