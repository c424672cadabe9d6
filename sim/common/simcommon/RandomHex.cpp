/*
 * Draws the requested number of bytes from OpenSSL's generator and writes each byte as two
 * lower-case hex digits.
 */
#include "simcommon/RandomHex.hpp"

#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace simcommon {

std::string RandomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("OpenSSL's random generator failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * byteCount);
    for (const unsigned char byte : bytes) {
        // The high nibble comes first, so byte 0xa7 becomes "a7", and the result has twice as many
        // characters as bytes.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace simcommon
