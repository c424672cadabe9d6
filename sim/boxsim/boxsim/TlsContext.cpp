#include "boxsim/TlsContext.hpp"

#include "boxsim/OpenSslHandles.hpp"

#include <openssl/ssl.h>

namespace boxsim {

namespace ssl = boost::asio::ssl;

ssl::context MakeServerTlsContext(const TPkiFiles& pki) {
    ssl::context context{ssl::context::tls_server};
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    context.use_certificate_chain_file(pki.ServerCertificate.string());
    context.use_private_key_file(pki.ServerKey.string(), ssl::context::pem);
    context.load_verify_file(pki.CaCertificate.string());
    context.set_verify_mode(ssl::verify_peer);

    SSL_CTX* native = context.native_handle();
    STACK_OF(X509_NAME)* acceptedIssuers = SSL_load_client_CA_file(pki.CaCertificate.c_str());
    if (!acceptedIssuers) {
        ThrowOpenSslError("reading " + pki.CaCertificate.string());
    }
    SSL_CTX_set_client_CA_list(native, acceptedIssuers);
    // Session resumption with client certificates needs a context id, or OpenSSL refuses resumed sessions.
    static constexpr unsigned char sessionContext[] = "medidata-boxsim";
    SSL_CTX_set_session_id_context(native, sessionContext, sizeof sessionContext - 1);
    // One ticket that names a session kept here: a client that resumes costs a fraction of a full handshake,
    // while OpenSSL's default of two sealed tickets, each holding the client's certificates, made every
    // handshake a quarter dearer for clients that never resume.
    SSL_CTX_set_num_tickets(native, 1);
    SSL_CTX_set_options(native, SSL_OP_NO_TICKET);
    return context;
}

} // namespace boxsim
