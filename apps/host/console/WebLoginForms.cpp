/*
 * Makes and checks login-form tokens without keeping anything per visitor. A token is sixteen
 * hexadecimal digits of expiry time followed by the hexadecimal HMAC-SHA256 of the nonce and that
 * expiry. The HMAC key is 32 random bytes drawn when the object is built. Valid reads the expiry
 * back, refuses a token that has expired, recomputes the signature and compares it in constant
 * time. Because the key exists only in this process's memory, a token made before a restart no
 * longer verifies.
 */
#include "WebLoginForms.hpp"

#include "host/core/Exception.hpp"
#include "host/util/Digest.hpp"

#include <charconv>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace hostapp {

namespace {

// steady_clock's epoch is unspecified, so these seconds are only comparable within one run of the
// process.
std::int64_t Seconds(TLoginForms::TClock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

// The expiry as the token's first digits: a fixed count of hexadecimal ones, so that the token is one word of
// hexadecimal digits like every other form token of the console.
constexpr std::size_t ExpiryDigits = 16;

// to_chars writes the digits at the front of the buffer, and they are then padded on the left to
// sixteen. For example, 7200 seconds becomes "1c20", which gives twelve zeros followed by "1c20".
std::string ExpiryText(std::int64_t seconds) {
    std::string text(ExpiryDigits, '0');
    const auto written = std::to_chars(text.data(), text.data() + text.size(), seconds, 16);
    const std::size_t length = static_cast<std::size_t>(written.ptr - text.data());
    return std::string(ExpiryDigits - length, '0') + text.substr(0, length);
}

} // namespace

TLoginForms::TLoginForms() : FKey(32) {
    // RAND_bytes returns 1 only on success. Throwing here means no object exists with an unfilled
    // key.
    if (RAND_bytes(FKey.data(), static_cast<int>(FKey.size())) != 1) {
        throw host::Exception("No random bytes for the key of the console's login forms");
    }
}

std::string TLoginForms::Signature(const std::string& nonce, const std::string& expiry) const {
    // The fixed prefix and the "|" separators bind the signature to this use, to this nonce and to
    // this expiry.
    const std::string message = "login-form|" + nonce + "|" + expiry;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), FKey.data(), static_cast<int>(FKey.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
             &length) == nullptr) {
        throw host::Exception("The console's login form cannot be signed");
    }
    return host::LowerHex(digest, length);
}

std::string TLoginForms::Token(const std::string& nonce, TClock::time_point now) const {
    // A token expires Validity (two hours) after `now`.
    const std::string expiry = ExpiryText(Seconds(now + Validity));
    return expiry + Signature(nonce, expiry);
}

bool TLoginForms::Valid(const std::string& token, const std::string& nonce, TClock::time_point now) const {
    // A token must be longer than the expiry digits so that there is a signature to check. An
    // empty nonce never validates.
    if (nonce.empty() || token.size() <= ExpiryDigits) {
        return false;
    }
    const std::string expiry = token.substr(0, ExpiryDigits);
    std::int64_t until = 0;
    // from_chars must consume all sixteen digits. A token whose expiry second is equal to now is
    // still valid; one second later it is refused.
    const auto [end, error] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), until, 16);
    if (error != std::errc() || end != expiry.data() + expiry.size() || until < Seconds(now)) {
        return false;
    }
    // The signature is recomputed over the expiry as given, so changing the expiry digits makes
    // the signatures differ.
    const std::string expected = Signature(nonce, expiry);
    const std::string given = token.substr(ExpiryDigits);
    // The sizes are checked first because CRYPTO_memcmp compares a fixed length. Its running time
    // does not depend on where the texts differ.
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

} // namespace hostapp
