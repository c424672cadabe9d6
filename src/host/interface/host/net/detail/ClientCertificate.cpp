#include "host/net/detail/ClientCertificate.hpp"

#include "host/core/Exception.hpp"
#include "host/net/Pkcs12.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <algorithm>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <vector>

namespace host {

namespace {

using sslhandles::TKeyInfoPtr;
using sslhandles::TLibraryContextPtr;
using sslhandles::TPkcs12Ptr;
using sslhandles::TPkcs7StackPtr;
using sslhandles::TProviderPtr;
using sslhandles::TX509StackPtr;
using TKey = sslhandles::TKeyPtr;
using TCertificate = sslhandles::TX509Ptr;
using TBags = sslhandles::TSafeBagStackPtr;

const char* const DamagedMessage = "The client certificate is damaged or is no PKCS#12 (.pfx) file";

// The library context PKCS#12 files are decoded in: OpenSSL's default algorithms and its legacy ones (RC2 of
// older files). Made once per process; TLS never runs in it, so the legacy algorithms stay out of reach of a
// handshake.
struct TDecodingLibrary {
    TDecodingLibrary() : Context(OSSL_LIB_CTX_new()), Default(Load("default")), Legacy(Load("legacy")) {}

    // Never into the process's own library context, which a null context would mean.
    OSSL_PROVIDER* Load(const char* name) const {
        return Context ? OSSL_PROVIDER_load(Context.get(), name) : nullptr;
    }

    TLibraryContextPtr Context;
    TProviderPtr Default;
    TProviderPtr Legacy;
};

OSSL_LIB_CTX* DecodingLibrary() {
    static const TDecodingLibrary library;
    return library.Context.get();
}

// Runs this thread's OpenSSL calls in the decoding library while it lives. What OpenSSL noted about failures
// on the way is dropped with it, so that no later TLS step reports it as its own.
class TDecodingScope {
public:
    TDecodingScope() : FPrevious(OSSL_LIB_CTX_set0_default(DecodingLibrary())) {}
    ~TDecodingScope() {
        OSSL_LIB_CTX_set0_default(FPrevious);
        ERR_clear_error();
    }
    TDecodingScope(const TDecodingScope&) = delete;
    TDecodingScope& operator=(const TDecodingScope&) = delete;

private:
    OSSL_LIB_CTX* FPrevious;
};

using TDer = std::vector<unsigned char>;

template <typename T, typename Encode> TDer DerOf(T* value, Encode encode) {
    const int size = encode(value, nullptr);
    TDer der(static_cast<std::size_t>(std::max(size, 0)));
    unsigned char* cursor = der.data();
    if (size > 0) {
        encode(value, &cursor);
    }
    return der;
}

// The parts of a PKCS#12 file in DER. They are made in the decoding library and read again outside it: an
// object made there would stay bound to that library's providers. The key's bytes are wiped when they go.
struct TParts {
    TParts() = default;
    ~TParts() { OPENSSL_cleanse(Key.data(), Key.size()); }
    TParts(const TParts&) = delete;
    TParts& operator=(const TParts&) = delete;

    TDer Key;
    TDer Certificate;
    std::vector<TDer> Chain;
};

// Tries the password as it is given; an empty one also as no password, which some files were made with.
template <typename Attempt> bool WithPassword(const std::string& password, Attempt attempt) {
    return attempt(password.c_str(), static_cast<int>(password.size())) ||
           (password.empty() && attempt(nullptr, 0));
}

// A file without an integrity code has nothing to check the password against; its decryption then tells.
bool MacVerifies(PKCS12* pkcs12, const std::string& password) {
    return !PKCS12_mac_present(pkcs12) || WithPassword(password, [pkcs12](const char* secret, int length) {
        return PKCS12_verify_mac(pkcs12, secret, length) == 1;
    });
}

bool DecryptsKey(const PKCS12_SAFEBAG* bag, const std::string& password) {
    return WithPassword(password, [bag](const char* secret, int length) {
        return TKeyInfoPtr(PKCS12_decrypt_skey(bag, secret, length)) != nullptr;
    });
}

bool DecryptsPart(PKCS7* part, const std::string& password) {
    const int type = OBJ_obj2nid(part->type);
    if (type == NID_pkcs7_encrypted) {
        return WithPassword(password, [part](const char* secret, int length) {
            return TBags(PKCS12_unpack_p7encdata(part, secret, length)) != nullptr;
        });
    }
    const TBags bags(type == NID_pkcs7_data ? PKCS12_unpack_p7data(part) : nullptr);
    for (int i = 0; bags && i < sk_PKCS12_SAFEBAG_num(bags.get()); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag && DecryptsKey(bag, password)) {
            return true;
        }
    }
    return false;
}

// A MAC that does not match means a wrong password or a damaged file. The password is right when it
// decrypts a part of the file: garbage from a wrong key does not decode.
bool DecryptsAnyPart(STACK_OF(PKCS7) * parts, const std::string& password) {
    for (int i = 0; i < sk_PKCS7_num(parts); ++i) {
        if (DecryptsPart(sk_PKCS7_value(parts, i), password)) {
            return true;
        }
    }
    return false;
}

TPkcs12Ptr ReadPkcs12(const TBytes& pfx) {
    const unsigned char* cursor = pfx.data();
    return TPkcs12Ptr(d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx.size())));
}

// The key, the certificate and the chain of a file that opened, its key matching its certificate.
struct TOpened {
    TKey Key;
    TCertificate Certificate;
    TX509StackPtr Chain;
};

// Opens the file with the password in the library that is the default of this thread; Opened puts the parts
// into `opened`.
TPkcs12Status Parse(PKCS12* pkcs12, const std::string& password, TOpened& opened) {
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    // An empty password is taken as "none or empty", whichever the integrity code accepts.
    const bool parsed = PKCS12_parse(pkcs12, password.c_str(), &rawKey, &rawCertificate, &rawChain) == 1;
    opened.Key.reset(rawKey);
    opened.Certificate.reset(rawCertificate);
    opened.Chain.reset(rawChain);
    if (!parsed) {
        return TPkcs12Status::Damaged;
    }
    return opened.Key && opened.Certificate &&
                   X509_check_private_key(opened.Certificate.get(), opened.Key.get()) == 1
               ? TPkcs12Status::Opened
               : TPkcs12Status::WithoutKeyPair;
}

// Opens the file in the decoding library; when it opens, its parts are in `parts`.
TPkcs12Status Decode(const TBytes& pfx, const std::string& password, TParts& parts) {
    const TDecodingScope scope;
    const TPkcs12Ptr pkcs12 = ReadPkcs12(pfx);
    const TPkcs7StackPtr safes(pkcs12 ? PKCS12_unpack_authsafes(pkcs12.get()) : nullptr);
    if (!safes) {
        return TPkcs12Status::Damaged;
    }
    if (!MacVerifies(pkcs12.get(), password)) {
        return DecryptsAnyPart(safes.get(), password) ? TPkcs12Status::Damaged : TPkcs12Status::WrongPassword;
    }
    TOpened opened;
    const TPkcs12Status status = Parse(pkcs12.get(), password, opened);
    if (status != TPkcs12Status::Opened) {
        return status;
    }
    parts.Key = DerOf(opened.Key.get(), i2d_PrivateKey);
    parts.Certificate = DerOf(opened.Certificate.get(), i2d_X509);
    for (int i = 0; opened.Chain && i < sk_X509_num(opened.Chain.get()); ++i) {
        parts.Chain.push_back(DerOf(sk_X509_value(opened.Chain.get(), i), i2d_X509));
    }
    return TPkcs12Status::Opened;
}

TKey ReadKey(const TDer& der) {
    const unsigned char* cursor = der.data();
    return TKey(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
}

TCertificate ReadCertificate(const TDer& der) {
    const unsigned char* cursor = der.data();
    return TCertificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// Most files open with the process's own algorithms, and their parts are then ready for TLS. Only the older
// forms need the decoding library, whose providers cost a library load and lookups of their own; so do the
// files that do not open, for a verdict that says why.
bool OpenWithOwnAlgorithms(const TBytes& pfx, const std::string& password, TOpened& opened) {
    const TPkcs12Ptr pkcs12 = ReadPkcs12(pfx);
    const bool usable = pkcs12 && Parse(pkcs12.get(), password, opened) == TPkcs12Status::Opened;
    ERR_clear_error();
    return usable;
}

void Install(SSL_CTX* context, EVP_PKEY* key, X509* certificate) {
    if (!key || !certificate || SSL_CTX_use_certificate(context, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1 || SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        throw Exception("The client certificate holds no usable certificate with its key");
    }
}

} // namespace

TPkcs12Contents OpenPkcs12(const TBytes& bytes, const std::string& password) {
    TParts parts;
    return {Decode(bytes, password, parts)};
}

void UseClientCertificate(SSL_CTX* context, const TBytes& pfx, const std::string& password) {
    if (TOpened opened; OpenWithOwnAlgorithms(pfx, password, opened)) {
        Install(context, opened.Key.get(), opened.Certificate.get());
        for (int i = 0; opened.Chain && i < sk_X509_num(opened.Chain.get()); ++i) {
            SSL_CTX_add1_chain_cert(context, sk_X509_value(opened.Chain.get(), i));
        }
        return;
    }
    TParts parts;
    switch (Decode(pfx, password, parts)) {
    case TPkcs12Status::Damaged:
        throw Exception(DamagedMessage);
    case TPkcs12Status::WrongPassword:
        throw Exception("The certificate password does not open the client certificate; check the setting "
                        "CertPassword");
    case TPkcs12Status::WithoutKeyPair:
    case TPkcs12Status::Opened:
        break;
    }
    Install(context, ReadKey(parts.Key).get(), ReadCertificate(parts.Certificate).get());
    for (const TDer& der : parts.Chain) {
        const TCertificate link = ReadCertificate(der);
        if (link) {
            SSL_CTX_add1_chain_cert(context, link.get());
        }
    }
}

} // namespace host
