#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Owning handles for the OpenSSL objects this project makes, one set for the host, the simulators and the
// tests: each is freed with the function OpenSSL names for it, on every path out.
namespace sslhandles {

template <auto Free> struct TOpenSslFree {
    template <typename T> void operator()(T* handle) const noexcept { Free(handle); }
};

using TLibraryContextPtr = std::unique_ptr<OSSL_LIB_CTX, TOpenSslFree<OSSL_LIB_CTX_free>>;
using TProviderPtr = std::unique_ptr<OSSL_PROVIDER, TOpenSslFree<OSSL_PROVIDER_unload>>;
using TBioPtr = std::unique_ptr<BIO, TOpenSslFree<BIO_free_all>>;
using TBigNumPtr = std::unique_ptr<BIGNUM, TOpenSslFree<BN_free>>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TKeyInfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, TOpenSslFree<PKCS8_PRIV_KEY_INFO_free>>;
using TX509Ptr = std::unique_ptr<X509, TOpenSslFree<X509_free>>;
using TX509ExtensionPtr = std::unique_ptr<X509_EXTENSION, TOpenSslFree<X509_EXTENSION_free>>;
using TPkcs12Ptr = std::unique_ptr<PKCS12, TOpenSslFree<PKCS12_free>>;

// The stack functions are macro-made inline functions in OpenSSL 3, so stacks need deleters of their own.
// An owning stack frees its entries with it; a borrowing one only the stack, its entries belong elsewhere.
struct TX509StackFree {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_pop_free(stack, X509_free); }
};
struct TX509BorrowingStackFree {
    void operator()(STACK_OF(X509) * stack) const noexcept { sk_X509_free(stack); }
};
struct TPkcs7StackFree {
    void operator()(STACK_OF(PKCS7) * stack) const noexcept { sk_PKCS7_pop_free(stack, PKCS7_free); }
};
struct TSafeBagStackFree {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * stack) const noexcept {
        sk_PKCS12_SAFEBAG_pop_free(stack, PKCS12_SAFEBAG_free);
    }
};
using TX509StackPtr = std::unique_ptr<STACK_OF(X509), TX509StackFree>;
using TX509BorrowingStackPtr = std::unique_ptr<STACK_OF(X509), TX509BorrowingStackFree>;
using TPkcs7StackPtr = std::unique_ptr<STACK_OF(PKCS7), TPkcs7StackFree>;
using TSafeBagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), TSafeBagStackFree>;

} // namespace sslhandles
