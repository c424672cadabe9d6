#pragma once

#include <openssl/ssl.h>
#include <string>

namespace host {

// Where the system's CA certificates are: the hashed certificate directory (/etc/ssl/certs on Debian), or
// the places SSL_CERT_DIR and SSL_CERT_FILE name, as for OpenSSL's own default.
struct TSystemTrust {
    std::string Directory;
    std::string File; // only when SSL_CERT_FILE names one
};

TSystemTrust SystemTrust();

// Trusts the system's CA certificates in `context`. The directory is not read now: a verification looks up
// the issuers it needs there by their subject's hash. Parsing the whole CA bundle instead took about as much
// CPU as the rest of a one-request process.
void TrustSystemCertificates(SSL_CTX* context, const TSystemTrust& trust);

} // namespace host
