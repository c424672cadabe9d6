/*
 * Builds the expected Basic authorization header and the client id once at construction, then
 * compares each incoming header against them with OpenSSL's CRYPTO_memcmp.
 */
#include "boxsim/Credentials.hpp"

#include "boxsim/Base64.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>

namespace boxsim {

namespace {

bool SameText(std::string_view given, const std::string& expected) {
    // CRYPTO_memcmp compares a fixed number of bytes from both sides, so the sizes are checked
    // first.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace

TCredentials::TCredentials(const std::string& username, const std::string& password, std::string clientId)
    : FAuthorization("Basic " + Base64(username + ":" + password)), FClientId(std::move(clientId)) {}

bool TCredentials::AuthorizationMatches(std::string_view header) const {
    return SameText(header, FAuthorization);
}

bool TCredentials::ClientIdMatches(std::string_view header) const {
    return SameText(header, FClientId);
}

} // namespace boxsim
