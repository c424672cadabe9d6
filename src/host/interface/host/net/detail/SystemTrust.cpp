#include "host/net/detail/SystemTrust.hpp"

#include <cstdlib>
#include <openssl/err.h>
#include <openssl/x509.h>

namespace host {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

TSystemTrust SystemTrust() {
    TSystemTrust trust;
    trust.Directory = Environment(X509_get_default_cert_dir_env());
    if (trust.Directory.empty()) {
        trust.Directory = X509_get_default_cert_dir();
    }
    trust.File = Environment(X509_get_default_cert_file_env());
    return trust;
}

// Places that do not exist add nothing, as with OpenSSL's default: the server's certificate then fails its
// verification, which names the remedy.
void TrustSystemCertificates(SSL_CTX* context, const TSystemTrust& trust) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    X509_STORE_load_path(store, trust.Directory.c_str());
    if (!trust.File.empty()) {
        X509_STORE_load_file(store, trust.File.c_str());
    }
    ERR_clear_error();
}

} // namespace host
