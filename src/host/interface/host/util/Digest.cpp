#include "host/util/Digest.hpp"

#include "host/core/Exception.hpp"

#include <openssl/evp.h>

namespace host {

namespace {

std::string Sha256HexOf(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        throw Exception("A SHA-256 digest could not be computed");
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += Digits[digest[i] >> 4];
        hex += Digits[digest[i] & 0x0f];
    }
    return hex;
}

} // namespace

std::string Sha256Hex(std::string_view text) {
    return Sha256HexOf(text.data(), text.size());
}

std::string Sha256Hex(const TBytes& bytes) {
    return Sha256HexOf(bytes.data(), bytes.size());
}

} // namespace host
