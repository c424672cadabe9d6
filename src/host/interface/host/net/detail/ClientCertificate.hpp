#pragma once

#include "host/core/Bytes.hpp"

#include <openssl/ssl.h>
#include <string>

namespace host {

// Puts the certificate, key and chain of a PKCS#12 (.pfx) file's bytes into a TLS client context. Every form
// of the file in use opens, the older RC2/3DES ones with a SHA-1 MAC included: OpenSSL's legacy algorithms
// are made available for this decoding only, never to TLS itself. A damaged file and a wrong password raise
// host::Exception with messages of their own; no message names a file or holds the password.
void UseClientCertificate(SSL_CTX* context, const TBytes& pfx, const std::string& password);

} // namespace host
