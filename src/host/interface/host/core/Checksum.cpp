/*
 * Computes the SHA-256 digest of a document with OpenSSL's one-shot EVP_Digest and spells it in
 * lower-case hexadecimal.
 */
#include "host/core/Checksum.hpp"

#include "host/core/Exception.hpp"

#include <array>
#include <openssl/evp.h>

namespace host {

std::string Sha256Hex(const TBytes& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw Exception("The checksum of a document could not be computed");
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0x3f gives "3f", so a 32-byte digest becomes 64 characters.
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0xF];
    }
    return text;
}

} // namespace host
