#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"
#include "host/net/detail/TlsSessionCache.hpp"

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace host {

// How a connection proves who it is and whom it trusts.
struct TTlsOptions {
    // The client certificate, its key and its chain as a PKCS#12 (.pfx) file's bytes, or the file's path;
    // the bytes win when both are given. Neither: no client certificate.
    TBytes CertData;
    std::string CertFile;
    std::string CertPassword;
    // CA certificates (PEM) trusted in addition to the system's.
    std::string TrustedCertificates;
};

// A TLS client context and the sessions its connections may resume.
struct TTlsClientContext {
    TTlsClientContext();

    boost::asio::ssl::context Context;
    TTlsSessionCache Sessions;
};

// A TLS client context for these options: the server's certificate is verified against the system's trust
// store and the trusted CA certificates, TLS 1.2 at least. Contexts are shared between connections with the
// same options, and so are their sessions. Raises host::Exception when the client certificate or the CA
// certificates cannot be used.
HOST_API std::shared_ptr<TTlsClientContext> SharedTlsContext(const TTlsOptions& tls);

} // namespace host
