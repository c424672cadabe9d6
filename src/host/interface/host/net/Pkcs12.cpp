#include "host/net/Pkcs12.hpp"

#include "sslhandles/OpenSslHandles.hpp"

#include <array>
#include <memory>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

namespace host {

namespace {

using TPkcs12 = sslhandles::TPkcs12Ptr;
using TSafes = sslhandles::TPkcs7StackPtr;
using TBags = sslhandles::TSafeBagStackPtr;
using TKeyInfo = sslhandles::TKeyInfoPtr;
using TProvider = sslhandles::TProviderPtr;

// Files written by older programs (Windows among them) encrypt with RC2 or 3DES, which OpenSSL 3 decodes only
// with its legacy provider. Naming one provider stops OpenSSL from loading the default one by itself, so both
// are loaded, once for the process. They are unloaded at exit, before OpenSSL cleans up after itself.
void LoadDecodingProviders() {
    static const std::array<TProvider, 2> providers{TProvider(OSSL_PROVIDER_load(nullptr, "default")),
                                                    TProvider(OSSL_PROVIDER_load(nullptr, "legacy"))};
}

TPkcs12 Decoded(const TBytes& bytes) {
    const unsigned char* cursor = bytes.data();
    TPkcs12 pkcs12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (!pkcs12 || !TSafes(PKCS12_unpack_authsafes(pkcs12.get()))) {
        return nullptr;
    }
    return pkcs12;
}

// OpenSSL tells an empty password from none; a file written with either opens with the empty password.
template <typename TCheck> bool ForPassword(const std::string& password, TCheck check) {
    return check(password.c_str(), static_cast<int>(password.size())) ||
           (password.empty() && check(nullptr, 0));
}

// A file without an integrity code has nothing to check the password against; its decryption then tells.
bool PasswordVerifies(PKCS12* pkcs12, const std::string& password) {
    return !PKCS12_mac_present(pkcs12) || ForPassword(password, [pkcs12](const char* secret, int length) {
        return PKCS12_verify_mac(pkcs12, secret, length) == 1;
    });
}

bool DecryptsAnyKeyBag(PKCS7* safe, const char* secret, int length) {
    const TBags bags(PKCS12_unpack_p7data(safe));
    for (int i = 0; bags && i < sk_PKCS12_SAFEBAG_num(bags.get()); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag &&
            TKeyInfo(PKCS12_decrypt_skey(bag, secret, length))) {
            return true;
        }
    }
    return false;
}

// An encrypted safe holds the certificates; a plain one holds the key, encrypted by itself.
bool DecryptsSafe(PKCS7* safe, const char* secret, int length) {
    if (PKCS7_type_is_encrypted(safe)) {
        return TBags(PKCS12_unpack_p7encdata(safe, secret, length)) != nullptr;
    }
    return PKCS7_type_is_data(safe) && DecryptsAnyKeyBag(safe, secret, length);
}

// A wrong password decrypts no part of the file; one that does, although the integrity code fails, means the
// file was altered after it was written.
bool DecryptsAnyPart(PKCS12* pkcs12, const char* secret, int length) {
    const TSafes safes(PKCS12_unpack_authsafes(pkcs12));
    for (int i = 0; safes && i < sk_PKCS7_num(safes.get()); ++i) {
        if (DecryptsSafe(sk_PKCS7_value(safes.get(), i), secret, length)) {
            return true;
        }
    }
    return false;
}

TPkcs12Contents Parsed(PKCS12* pkcs12, const std::string& password) {
    TPkcs12Contents contents;
    if (!PasswordVerifies(pkcs12, password)) {
        const bool altered = ForPassword(password, [pkcs12](const char* secret, int length) {
            return DecryptsAnyPart(pkcs12, secret, length);
        });
        contents.Status = altered ? TPkcs12Status::Damaged : TPkcs12Status::WrongPassword;
        return contents;
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    // PKCS12_parse takes an empty password as "none or empty", whichever the integrity code accepts.
    const bool parsed = PKCS12_parse(pkcs12, password.c_str(), &rawKey, &rawCertificate, &rawChain) == 1;
    const sslhandles::TKeyPtr key(rawKey);
    const sslhandles::TX509Ptr certificate(rawCertificate);
    const sslhandles::TX509StackPtr chain(rawChain);
    if (!parsed) {
        contents.Status = TPkcs12Status::Damaged;
    } else if (!key || !certificate || X509_check_private_key(certificate.get(), key.get()) != 1) {
        contents.Status = TPkcs12Status::WithoutKeyPair;
    } else {
        contents.Status = TPkcs12Status::Opened;
    }
    return contents;
}

} // namespace

TPkcs12Contents OpenPkcs12(const TBytes& bytes, const std::string& password) {
    LoadDecodingProviders();
    const TPkcs12 pkcs12 = Decoded(bytes);
    TPkcs12Contents contents = pkcs12 ? Parsed(pkcs12.get(), password) : TPkcs12Contents{};
    // Reasons of a refusal left queued would be reported with the next, unrelated OpenSSL error.
    ERR_clear_error();
    return contents;
}

} // namespace host
