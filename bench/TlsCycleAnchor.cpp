// The floor under the communication service's idle retrieval cycle: the TLS work that cycle needs and nothing
// else. A cycle is the three GETs of the lists the service asks for (with the same headers), each answer read
// to its end, over one kept connection with the client certificate, as the service keeps its connection to
// the Box between requests; a connection the Box closed is made anew, resuming the TLS session the last one
// left. The certificate, its key and the CA are loaded once, as the host keeps its TLS context. Prints the
// process's CPU time per cycle; bench/run-service sets the service's beside it.
//
// usage: tls_cycle_anchor PKI_DIR PFX_PASSWORD BASE_URL USERNAME PASSWORD CLIENT_ID CYCLES
//        (PKI_DIR as `medidata-boxsim pki` writes it: ca.pem and client.pfx; BASE_URL
//        https://HOST:PORT/PATH/)
#include "sslhandles/OpenSslHandles.hpp"

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TSslContextPtr = std::unique_ptr<SSL_CTX, sslhandles::TOpenSslFree<SSL_CTX_free>>;
using TSslPtr = std::unique_ptr<SSL, sslhandles::TOpenSslFree<SSL_free>>;
using TSessionPtr = std::unique_ptr<SSL_SESSION, sslhandles::TOpenSslFree<SSL_SESSION_free>>;

// The session the last connection left for the next one, and how many connections resumed one.
struct TResumption {
    TSessionPtr Session;
    std::size_t Resumed = 0;
    std::size_t Connections = 0;
};

// What an idle retrieval cycle asks the Box for.
const std::array<std::string, 3> CyclePaths = {"ela/downloads", "ela/notifications?limit=1000",
                                               "system/notifications?limit=1000"};

struct TBox {
    std::string Host;
    std::string Port;
    std::string BasePath;
};

struct TAccount {
    std::string Username;
    std::string Password;
    std::string ClientID;
};

// OpenSSL's reason, when it noted one, goes with the message.
std::runtime_error Failure(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return std::runtime_error(what);
    }
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    return std::runtime_error(what + ": " + reason);
}

TBox BoxOf(const std::string& baseURL) {
    const std::string scheme = "https://";
    const std::size_t pathStart = baseURL.find('/', scheme.size());
    const std::size_t portStart = baseURL.rfind(':', pathStart);
    if (baseURL.rfind(scheme, 0) != 0 || pathStart == std::string::npos || portStart < scheme.size() ||
        baseURL.back() != '/') {
        throw std::runtime_error("not a base URL of the form https://HOST:PORT/PATH/: " + baseURL);
    }
    return {baseURL.substr(scheme.size(), portStart - scheme.size()),
            baseURL.substr(portStart + 1, pathStart - portStart - 1), baseURL.substr(pathStart)};
}

std::string Base64(const std::string& text) {
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

// The head the module's sessions send for a list.
std::string RequestHead(const TBox& box, const TAccount& account, const std::string& path) {
    return "GET " + box.BasePath + path + " HTTP/1.1\r\nHost: " + box.Host + ":" + box.Port +
           "\r\nAccept: application/json\r\nUser-Agent: MediData-Provider/1.0\r\nAuthorization: Basic " +
           Base64(account.Username + ":" + account.Password) + "\r\nX-CLIENT-ID: " + account.ClientID +
           "\r\n\r\n";
}

void TrustCertificateAuthority(SSL_CTX* context, const std::string& path) {
    const sslhandles::TBioPtr file(BIO_new_file(path.c_str(), "r"));
    const sslhandles::TX509Ptr authority(file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)
                                              : nullptr);
    if (!authority || X509_STORE_add_cert(SSL_CTX_get_cert_store(context), authority.get()) != 1) {
        throw Failure("cannot trust the CA of " + path);
    }
}

void UseClientCertificate(SSL_CTX* context, const std::string& path, const std::string& password) {
    const sslhandles::TBioPtr file(BIO_new_file(path.c_str(), "rb"));
    const sslhandles::TPkcs12Ptr pkcs12(file ? d2i_PKCS12_bio(file.get(), nullptr) : nullptr);
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    if (!pkcs12 || PKCS12_parse(pkcs12.get(), password.c_str(), &rawKey, &rawCertificate, &rawChain) != 1) {
        throw Failure("cannot open " + path);
    }
    const sslhandles::TKeyPtr key(rawKey);
    const sslhandles::TX509Ptr certificate(rawCertificate);
    const sslhandles::TX509StackPtr chain(rawChain);
    if (!key || !certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
        throw Failure(path + " holds no usable certificate with its key");
    }
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
        SSL_CTX_add1_chain_cert(context, sk_X509_value(chain.get(), i));
    }
}

// A copy, as the module keeps it: OpenSSL marks the session of a connection closed without a TLS close_notify
// as not to be resumed.
int KeepSession(SSL* connection, SSL_SESSION* session) {
    auto* resumption = static_cast<TResumption*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(connection)));
    if (resumption != nullptr && SSL_SESSION_is_resumable(session) == 1) {
        resumption->Session.reset(SSL_SESSION_dup(session));
    }
    return 0;
}

TSslContextPtr ClientContext(const std::string& pki, const std::string& pfxPassword) {
    TSslContextPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        throw Failure("cannot make a TLS context");
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    TrustCertificateAuthority(context.get(), pki + "/ca.pem");
    UseClientCertificate(context.get(), pki + "/client.pfx", pfxPassword);
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context.get(), KeepSession);
    return context;
}

class TSocket {
public:
    explicit TSocket(int descriptor) : FDescriptor(descriptor) {}
    ~TSocket() { close(FDescriptor); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Descriptor() const { return FDescriptor; }

private:
    int FDescriptor;
};

// Looked up once: the anchor is the TLS work, not the name service.
struct TAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;
    int Family = AF_UNSPEC;
};

TAddress AddressOf(const TBox& box) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(box.Host.c_str(), box.Port.c_str(), &hints, &found) != 0 || found == nullptr) {
        throw std::runtime_error("cannot find " + box.Host + ":" + box.Port);
    }
    TAddress address;
    std::memcpy(&address.Storage, found->ai_addr, found->ai_addrlen);
    address.Length = found->ai_addrlen;
    address.Family = found->ai_family;
    freeaddrinfo(found);
    return address;
}

int ConnectedSocket(const TAddress& address) {
    const int descriptor = socket(address.Family, SOCK_STREAM, 0);
    if (descriptor < 0) {
        throw std::runtime_error("cannot make a socket");
    }
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) != 0) {
        close(descriptor);
        throw std::runtime_error("cannot connect to the Box");
    }
    // As the host's connections: a request leaves in one write that should not wait for an acknowledgement.
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

// The name or address the server's certificate must carry, as the host checks it.
void ExpectServer(SSL* connection, const std::string& host) {
    X509_VERIFY_PARAM* parameters = SSL_get0_param(connection);
    in6_addr ignored{};
    if (inet_pton(AF_INET, host.c_str(), &ignored) == 1 || inet_pton(AF_INET6, host.c_str(), &ignored) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
        return;
    }
    SSL_set_tlsext_host_name(connection, host.c_str());
    X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
}

// One TLS connection to the Box, kept for request after request.
class TKeptConnection {
public:
    TKeptConnection(SSL_CTX* context, const TAddress& address, const TBox& box, TResumption& resumption)
        : FSocket(ConnectedSocket(address)), FConnection(SSL_new(context)) {
        if (!FConnection || SSL_set_fd(FConnection.get(), FSocket.Descriptor()) != 1) {
            throw Failure("cannot make a TLS connection");
        }
        ExpectServer(FConnection.get(), box.Host);
        // A TLS 1.3 ticket serves one handshake: the next one comes with this connection, through
        // KeepSession.
        const TSessionPtr offered = std::move(resumption.Session);
        if (offered) {
            SSL_set_session(FConnection.get(), offered.get());
        }
        if (SSL_connect(FConnection.get()) != 1) {
            throw Failure("the TLS handshake failed");
        }
        ++resumption.Connections;
        resumption.Resumed += SSL_session_reused(FConnection.get()) == 1 ? 1 : 0;
    }

    // Sends the request and reads its answer, head and Content-Length body; false when the Box had closed
    // the connection before answering.
    bool Exchange(const std::string& head) {
        if (SSL_write(FConnection.get(), head.data(), static_cast<int>(head.size())) !=
            static_cast<int>(head.size())) {
            ERR_clear_error();
            return false;
        }
        while (FBuffer.find("\r\n\r\n") == std::string::npos) {
            if (!ReadMore()) {
                return false;
            }
        }
        const std::size_t headEnd = FBuffer.find("\r\n\r\n") + 4;
        if (FBuffer.rfind("HTTP/1.1 200 ", 0) != 0) {
            throw std::runtime_error("the Box did not answer 200: " + FBuffer.substr(0, FBuffer.find('\r')));
        }
        const std::size_t length = ContentLength(FBuffer.substr(0, headEnd));
        while (FBuffer.size() < headEnd + length) {
            if (!ReadMore()) {
                throw std::runtime_error("the answer broke off");
            }
        }
        FBuffer.erase(0, headEnd + length);
        return true;
    }

private:
    static std::size_t ContentLength(const std::string& head) {
        const std::string name = "\r\nContent-Length: ";
        const std::size_t at = head.find(name);
        if (at == std::string::npos) {
            throw std::runtime_error("an answer without Content-Length");
        }
        return std::stoul(head.substr(at + name.size()));
    }

    bool ReadMore() {
        char piece[16 * 1024];
        const int got = SSL_read(FConnection.get(), piece, sizeof piece);
        if (got <= 0) {
            ERR_clear_error();
            return false;
        }
        FBuffer.append(piece, static_cast<std::size_t>(got));
        return true;
    }

    TSocket FSocket;
    TSslPtr FConnection;
    std::string FBuffer;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunCycles(SSL_CTX* context, const TAddress& address, const TBox& box,
               const std::array<std::string, 3>& heads, std::size_t cycles, TResumption& resumption) {
    std::unique_ptr<TKeptConnection> connection;
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        for (const std::string& head : heads) {
            if (!connection || !connection->Exchange(head)) {
                connection = std::make_unique<TKeptConnection>(context, address, box, resumption);
                if (!connection->Exchange(head)) {
                    throw std::runtime_error("the Box closed a new connection without an answer");
                }
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr
            << "usage: tls_cycle_anchor PKI_DIR PFX_PASSWORD BASE_URL USERNAME PASSWORD CLIENT_ID CYCLES\n";
        return 2;
    }
    try {
        const TSslContextPtr context = ClientContext(argv[1], argv[2]);
        const TBox box = BoxOf(argv[3]);
        const TAccount account{argv[4], argv[5], argv[6]};
        const std::size_t cycles = std::stoul(argv[7]);
        const TAddress address = AddressOf(box);
        std::array<std::string, 3> heads;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            heads[i] = RequestHead(box, account, CyclePaths[i]);
        }
        // The first handshakes fault in code and tables that later ones find in place.
        TResumption resumption;
        SSL_CTX_set_app_data(context.get(), &resumption);
        RunCycles(context.get(), address, box, heads, 1, resumption);
        resumption.Resumed = 0;
        resumption.Connections = 0;
        const double start = CpuSeconds();
        RunCycles(context.get(), address, box, heads, cycles, resumption);
        const double cpu = CpuSeconds() - start;
        std::printf("anchor: %zu cycles of %zu requests over a kept connection  %.3f ms CPU per cycle (%zu "
                    "connections, %zu of them resumed)\n",
                    cycles, heads.size(), cpu * 1000.0 / static_cast<double>(cycles), resumption.Connections,
                    resumption.Resumed);
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
