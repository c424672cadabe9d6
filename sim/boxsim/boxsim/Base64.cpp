/*
 * Base64 encoding and decoding with OpenSSL's block functions, which work on padded text.
 */
#include "boxsim/Base64.hpp"

#include <openssl/evp.h>
#include <stdexcept>
#include <vector>

namespace boxsim {

std::string Base64(std::string_view bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes: 5 bytes need 4 * 2 + 1 = 9, and length gives 8.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

std::string FromBase64(std::string_view text) {
    // EVP_DecodeBlock needs whole four-character groups, so any other length is refused before
    // decoding.
    if (text.size() % 4 != 0) {
        throw std::invalid_argument("base64 text length is not a multiple of four");
    }
    std::vector<unsigned char> decoded(text.size() / 4 * 3 + 1);
    const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) {
        throw std::invalid_argument("not base64");
    }
    // EVP_DecodeBlock counts the padding as zero bytes; they are not part of the data.
    std::size_t size = static_cast<std::size_t>(length);
    // Each trailing "=" removes one byte: "TWE=" decodes as 3 bytes, and one "=" leaves 2.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    return std::string(reinterpret_cast<const char*>(decoded.data()), size);
}

} // namespace boxsim
