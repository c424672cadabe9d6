/*
 * Checks a request's Basic authorization and client id against expected values. The constructor
 * builds the whole expected Authorization header once, so each later check is one comparison of
 * two strings.
 */
#include "Credentials.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>

namespace boxsim {

namespace {

// Unequal lengths fail at once. For equal lengths, CRYPTO_memcmp reads every byte, so its time
// does not depend on where the first difference lies.
bool SameText(std::string_view given, const std::string& expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace

std::string Base64(std::string_view bytes) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // NUL. For 5 bytes: 4 * ((5 + 2) / 3) + 1 = 9.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so the string ends with the last Base64 character.
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

// For user "a" and password "b" this stores "Basic YTpi", the Base64 of "a:b", so
// AuthorizationMatches needs the header value exactly as sent.
TCredentials::TCredentials(const std::string& username, const std::string& password, std::string clientId)
    : FAuthorization("Basic " + Base64(username + ":" + password)), FClientId(std::move(clientId)) {}

bool TCredentials::AuthorizationMatches(std::string_view header) const {
    return SameText(header, FAuthorization);
}

bool TCredentials::ClientIdMatches(std::string_view header) const {
    return SameText(header, FClientId);
}

} // namespace boxsim
