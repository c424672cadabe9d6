/*
 * Produces hashes and random tokens as lower-case hex through OpenSSL. Both Sha256Hex overloads
 * share one EVP one-shot digest, and RandomHex draws its bytes with RAND_bytes. Every result is
 * rendered by LowerHex, and OpenSSL failures become host::Exception.
 */
#include "host/util/Digest.hpp"

#include "host/core/Exception.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <vector>

namespace host {

namespace {

std::string Sha256HexOf(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and writes the digest length, 32 for SHA-256, into `length`.
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        throw Exception("A SHA-256 digest could not be computed");
    }
    return LowerHex(digest, length);
}

} // namespace

std::string LowerHex(const unsigned char* data, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so byte 0x3f gives "3f"; the output is always twice as long as the
        // input.
        hex += Digits[data[i] >> 4];
        hex += Digits[data[i] & 0x0f];
    }
    return hex;
}

std::string RandomHex(std::size_t byteCount) {
    std::vector<unsigned char> random(byteCount);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw Exception("The random generator gave no bytes");
    }
    return LowerHex(random.data(), random.size());
}

std::string Sha256Hex(std::string_view text) {
    return Sha256HexOf(text.data(), text.size());
}

std::string Sha256Hex(const TBytes& bytes) {
    return Sha256HexOf(bytes.data(), bytes.size());
}

} // namespace host
