#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace boxsim {

template <auto Free> struct TOpenSslDeleter {
    template <typename T> void operator()(T* handle) const noexcept { Free(handle); }
};

using TKeyPtr = std::unique_ptr<EVP_PKEY, TOpenSslDeleter<EVP_PKEY_free>>;
using TX509Ptr = std::unique_ptr<X509, TOpenSslDeleter<X509_free>>;
using TX509ExtensionPtr = std::unique_ptr<X509_EXTENSION, TOpenSslDeleter<X509_EXTENSION_free>>;
using TPkcs12Ptr = std::unique_ptr<PKCS12, TOpenSslDeleter<PKCS12_free>>;
using TBioPtr = std::unique_ptr<BIO, TOpenSslDeleter<BIO_free_all>>;
using TProviderPtr = std::unique_ptr<OSSL_PROVIDER, TOpenSslDeleter<OSSL_PROVIDER_unload>>;
// The stack helpers are macros in OpenSSL 3, so the stack needs a deleter of its own.
struct TCertStackDeleter {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_free(stack); }
};
using TCertStackPtr = std::unique_ptr<STACK_OF(X509), TCertStackDeleter>;

// OpenSSL reports failures through its error queue; the message names the step and takes the queue's last
// entry.
[[noreturn]] void ThrowOpenSslError(const std::string& step);

} // namespace boxsim
