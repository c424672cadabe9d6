#include "host/net/detail/SystemTrust.hpp"

#include <cstdlib>
#include <openssl/err.h>
#include <openssl/x509.h>

namespace host {

std::string SystemCaDirectory() {
    const char* named = std::getenv(X509_get_default_cert_dir_env());
    return named != nullptr && *named != '\0' ? named : X509_get_default_cert_dir();
}

// A directory that does not exist adds nothing, as with OpenSSL's default: the server's certificate then
// fails its verification, whose message names the remedy.
void TrustSystemCertificates(SSL_CTX* context, const std::string& directory) {
    X509_STORE_load_path(SSL_CTX_get_cert_store(context), directory.c_str());
    ERR_clear_error();
}

} // namespace host
