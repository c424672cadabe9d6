#pragma once

#include <openssl/ssl.h>
#include <string>

namespace host {

// The hashed directory of the system's CA certificates: the one SSL_CERT_DIR names, else OpenSSL's default
// (/usr/lib/ssl/certs, that is /etc/ssl/certs on Debian).
std::string SystemCaDirectory();

// Trusts the CA certificates of `directory` in `context`. Nothing is read now: a verification looks up the
// issuers it needs there by the hash of their subject. Parsing the whole CA bundle file instead (as OpenSSL's
// default paths and SSL_CERT_FILE have it) took about as much CPU as the rest of a one-request process, so
// that file is not read; a private CA is trusted with 'medidata-host cert trust'.
void TrustSystemCertificates(SSL_CTX* context, const std::string& directory);

} // namespace host
