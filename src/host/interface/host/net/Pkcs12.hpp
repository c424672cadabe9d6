#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>

namespace host {

// What opening a PKCS#12 (.pfx) file with a password found.
enum class TPkcs12Status {
    Opened,
    Damaged,        // no PKCS#12 structure, contents that cannot be decoded, or altered contents
    WrongPassword,  // the password neither verifies the file's integrity code (MAC) nor decrypts any part
    WithoutKeyPair, // it opened, but holds no certificate with its matching private key
};

struct TPkcs12KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TPkcs12CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct TPkcs12ChainFree {
    void operator()(STACK_OF(X509) * chain) const { sk_X509_pop_free(chain, X509_free); }
};

// A client certificate as a PKCS#12 file holds it. Key and certificate are set only when it Opened.
struct TPkcs12Contents {
    TPkcs12Status Status = TPkcs12Status::Damaged;
    std::unique_ptr<EVP_PKEY, TPkcs12KeyFree> Key;
    std::unique_ptr<X509, TPkcs12CertificateFree> Certificate;
    // The further certificates of its chain (possibly none).
    std::unique_ptr<STACK_OF(X509), TPkcs12ChainFree> Chain;
};

// Opens PKCS#12 data with its password, the older RC2 and 3DES encryptions included. An empty password also
// opens a file written without any password. Leaves nothing on OpenSSL's error queue.
HOST_API TPkcs12Contents OpenPkcs12(const TBytes& bytes, const std::string& password);

} // namespace host
