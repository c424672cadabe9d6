/*
 * Builds the web console's server TLS context. MakeConsoleTlsContext sets the lowest protocol, the
 * options, the TLS 1.2 suites and the key-exchange groups. It then loads the certificate chain and
 * the private key from one PEM file and checks that they match. Last, RequireValidNow checks the
 * leaf certificate's validity window against the current clock. TimeText only formats a
 * certificate time for those error messages. Each failure becomes a host::Exception naming the
 * file, so the caller gets a fully configured context or none.
 */
#include "WebTls.hpp"

#include "host/core/Exception.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <openssl/ssl.h>

namespace hostapp {

namespace {

namespace ssl = boost::asio::ssl;

// SSL_CTX_set_cipher_list governs only TLS 1.2 and below, so this list leaves the TLS 1.3 suites
// at OpenSSL's defaults.
constexpr const char* Tls12Suites = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

std::string TimeText(const ASN1_TIME* time) {
    const sslhandles::TBioPtr text(BIO_new(BIO_s_mem()));
    // A memory BIO that cannot be made, or a time that cannot be printed, yields a fixed phrase
    // instead of throwing, so the exception being built still carries its main message.
    if (!text || ASN1_TIME_print(text.get(), time) != 1) {
        return "an unreadable time";
    }
    char* data = nullptr;
    // The memory BIO's text is not NUL-terminated, so the string is built from the pointer and the
    // length that BIO_get_mem_data returns.
    const long length = BIO_get_mem_data(text.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

void RequireValidNow(SSL_CTX* context, const std::filesystem::path& certificate) {
    // The leaf is the certificate that use_certificate_chain_file set as the context's own; get0
    // means it is borrowed and is not freed here.
    const X509* leaf = SSL_CTX_get0_certificate(context);
    if (leaf == nullptr) {
        throw host::Exception("The web console's certificate " + certificate.string() +
                              " holds no certificate");
    }
    // X509_cmp_current_time is negative for a time before now, so a start time of now or later
    // means the certificate is not valid yet; its error result of 0 is also refused.
    if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0) {
        throw host::Exception("The web console's certificate " + certificate.string() +
                              " is not valid yet: it is valid from " + TimeText(X509_get0_notBefore(leaf)));
    }
    // An end time at or before now, or one that cannot be compared (0), counts as expired.
    if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0) {
        throw host::Exception("The web console's certificate " + certificate.string() + " expired on " +
                              TimeText(X509_get0_notAfter(leaf)) + "; make or order a new one");
    }
}

} // namespace

std::unique_ptr<ssl::context> MakeConsoleTlsContext(const std::filesystem::path& certificate) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    // Clients that offer only TLS 1.0 or 1.1 fail the handshake.
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_set_cipher_list(native, Tls12Suites) != 1 ||
        SSL_CTX_set1_groups_list(native, "X25519:P-256:P-384") != 1) {
        throw host::Exception("The web console's TLS suites cannot be set");
    }
    try {
        // The chain and the key are read from the same file; any Boost exception from either is
        // replaced by one saying what the file must hold.
        context->use_certificate_chain_file(certificate.string());
        context->use_private_key_file(certificate.string(), ssl::context::pem);
    } catch (const std::exception&) {
        throw host::Exception("The web console's certificate " + certificate.string() +
                              " cannot be read: it must be a PEM file with the certificate (chain) and its "
                              "private key, without a password");
    }
    // The certificate and the key are loaded separately, so this check is what ties the key to the
    // leaf.
    if (SSL_CTX_check_private_key(native) != 1) {
        throw host::Exception("The private key in " + certificate.string() +
                              " does not belong to its certificate");
    }
    RequireValidNow(native, certificate);
    return context;
}

} // namespace hostapp
