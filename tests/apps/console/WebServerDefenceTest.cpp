/*
 * Starts real web servers on loopback and drives them as outside clients would, through the
 * openssl and curl command-line tools, bash's /dev/tcp and raw sockets. They check which TLS
 * versions and suites a handshake succeeds with, that a certificate outside its validity is
 * refused when the server is built, and that plain HTTP is refused on any address but loopback
 * unless asked for. They also check that one client's slow or surplus connections are closed
 * without blocking another, and that a malformed request gets a 400 with the usual policy headers.
 * Each server listens on port 0, so PortOf reads the port it got from its URL.
 */
#include "PolicyHeaders.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "WebServer.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// The web server against clients that do not play fair, each a real client on loopback: TLS as a careful
// server offers it (openssl s_client as the client), certificates that are not valid now refused at start,
// plain HTTP kept to loopback, and connections that hold the server (slow heads, many at once) kept to the
// client that opens them.
namespace {

using namespace std::chrono_literals;
using host::test::RunCommand;
using host::test::ShellQuote;

// The one handler every server here uses: any request gets the plain text "hello", which the tests
// compare client output with.
hostapp::TWebResponse Hello(const hostapp::TWebRequest&) {
    hostapp::TWebResponse answer;
    answer.ContentType = "text/plain";
    answer.Body = "hello";
    return answer;
}

// Servers listen on port 0 and get a free port from the system; the port is read after the last
// colon of Url(), which also works for a bracketed IPv6 host.
unsigned short PortOf(const hostapp::TWebServer& server) {
    const std::string url = server.Url();
    return static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// A certificate for localhost with its key in one PEM file, valid from `from` to `until` days from now.
std::string SelfSigned(const host::test::TTempDir& scratch, const std::string& name, long from, long until) {
    // A fresh P-256 key signs the certificate it goes into, so the certificate is self-signed.
    const sslhandles::TKeyPtr key(EVP_EC_gen("P-256"));
    const sslhandles::TX509Ptr certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Days are turned into seconds relative to now, so a negative `from` puts the start in the
    // past; (-30, -1) gives a certificate that ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), from * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), until * 86400);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer is set to the subject, as a self-signed certificate needs.
    X509_set_issuer_name(certificate.get(), subject);
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    const sslhandles::TBioPtr pem(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(pem.get(), certificate.get());
    PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // The memory BIO keeps the data, so it is copied into a string before `pem` is freed at the
    // end of the function.
    const long length = BIO_get_mem_data(pem.get(), &data);
    const std::string path = scratch.File(name);
    host::test::WriteTextFile(path, std::string(data, static_cast<std::size_t>(length)));
    return path;
}

// Returns the exception text if building the server throws, else an empty string; a server that
// was built is destroyed again at the end of the try block.
std::string ConstructionFailure(const std::string& listen,
                                const std::optional<std::filesystem::path>& certificate,
                                hostapp::TPlainHttp plainHttp = hostapp::TPlainHttp::LoopbackOnly) {
    try {
        const hostapp::TWebServer server(listen, certificate, Hello, plainHttp);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The PEM file holds certificate and key together, the form the server reads its certificate in.
TEST(WebServerTls, OffersTls13AndForwardSecretAeadSuitesOfTls12OnlyWithHsts) {
    const auto& pki = host::test::TTestPki::Shared();
    const host::test::TTempDir scratch;
    const std::string certificate = scratch.File("console.pem");
    host::test::WriteTextFile(certificate, host::test::ReadTextFile(pki.ServerCertificate) +
                                               host::test::ReadTextFile(pki.ServerKey));
    const hostapp::TWebServer server("127.0.0.1:0", std::filesystem::path(certificate), Hello);
    const std::string connect = "127.0.0.1:" + std::to_string(PortOf(server));
    // Only TLS 1.3, and TLS 1.2 with ECDHE and an AEAD cipher, should complete a handshake; suites
    // with CBC or no ECDHE and older versions at any security level should fail.
    const struct {
        std::string Options;
        bool Accepted;
    } cases[] = {
        {"-tls1_3", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA", false},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-SHA384", false},
        {"-tls1_2 -cipher AES128-GCM-SHA256", false},
        {"-tls1_2 -cipher AES128-SHA", false},
        {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", false},
        {"-tls1 -cipher DEFAULT@SECLEVEL=0", false},
    };
    for (const auto& c : cases) {
        // s_client exits with 0 only when the handshake succeeds; /dev/null as input makes it
        // close right after, and the CA file lets it check the test certificate.
        const auto run =
            RunCommand("openssl s_client -brief -connect " + connect + " " + c.Options + " -CAfile " +
                       ShellQuote(pki.CaCertificate.string()) + " </dev/null 2>&1");
        EXPECT_EQ(run.ExitCode == 0, c.Accepted) << c.Options << "\n" << run.Out;
    }
    const std::string headers = scratch.File("headers");
    // curl saves the response headers to a file, so the HSTS header can be checked after the body
    // has been compared.
    const auto curl = RunCommand("curl --silent --show-error --max-time 20 --cacert " +
                                 ShellQuote(pki.CaCertificate.string()) + " --dump-header " +
                                 ShellQuote(headers) + " " + ShellQuote(server.Url()));
    ASSERT_EQ(curl.Out, "hello") << curl.Err;
    EXPECT_NE(host::test::ReadTextFile(headers).find("Strict-Transport-Security: max-age=63072000"),
              std::string::npos);
}

TEST(WebServerTls, ACertificateThatIsNotValidNowIsRefusedAtStart) {
    const host::test::TTempDir scratch;
    const struct {
        const char* Name;
        long From;
        long Until;
        const char* Said;
    } cases[] = {
        {"expired.pem", -30, -1, "expired on "},
        {"not-yet.pem", 2, 30, "is not valid yet: it is valid from "},
    };
    // Each certificate must be refused with a message saying in which direction it is out of date.
    for (const auto& c : cases) {
        const std::string certificate = SelfSigned(scratch, c.Name, c.From, c.Until);
        const std::string failure = ConstructionFailure("127.0.0.1:0", std::filesystem::path(certificate));
        EXPECT_NE(failure.find(c.Said), std::string::npos) << c.Name << ": " << failure;
    }
    // A certificate valid from yesterday on for a month must let the server start.
    const std::string valid = SelfSigned(scratch, "valid.pem", -1, 30);
    EXPECT_EQ(ConstructionFailure("127.0.0.1:0", std::filesystem::path(valid)), "");
}

TEST(WebServer, PlainHttpServesLoopbackOnlyUnlessAskedForInWords) {
    // Without a certificate, listening on all IPv4 or IPv6 addresses fails, and the message names
    // the option that allows it.
    for (const char* listen : {"0.0.0.0:0", "[::]:0"}) {
        EXPECT_NE(ConstructionFailure(listen, std::nullopt).find("--web-insecure-http"), std::string::npos)
            << listen;
    }
    EXPECT_EQ(ConstructionFailure("0.0.0.0:0", std::nullopt, hostapp::TPlainHttp::Anywhere), "");
    EXPECT_EQ(ConstructionFailure("127.0.0.1:0", std::nullopt), "");
    EXPECT_EQ(ConstructionFailure("[::1]:0", std::nullopt), "");
}

// A TCP connection from a chosen loopback address, as an attacker on the same machine opens it.
class TRawClient {
public:
    TRawClient(const char* from, unsigned short port) : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        Connected = bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                    connect(FSocket, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~TRawClient() { close(FSocket); }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a write to a connection the server already closed from raising
        // SIGPIPE; the result is left unchecked.
        [[maybe_unused]] const auto sent = send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // Whether the server closed the connection within `wait`; what it sent before goes to `Received`.
    bool ClosedWithin(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            // A 100 ms receive timeout makes recv return often enough for the deadline to be
            // checked.
            timeval timeout{0, 100'000};
            setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            const ssize_t got = recv(FSocket, buffer, sizeof buffer, 0);
            if (got > 0) {
                Received.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                return true;
            }
        }
        return false;
    }

    std::string Received;

    // Set once by the constructor; tests assert it before they rely on the connection.
    bool Connected = false;

private:
    int FSocket;
};

TEST(WebServer, SlowAndManyConnectionsOfOneClientNeverHoldUpAnother) {
    // A short head time and a small per-client limit keep the test quick.
    hostapp::TWebServerLimits limits;
    limits.HeadTime = 1500ms;
    limits.MaxConnectionsPerClient = 4;
    const hostapp::TWebServer server("127.0.0.1:0", std::nullopt, Hello, hostapp::TPlainHttp::LoopbackOnly,
                                     limits);
    const unsigned short port = PortOf(server);
    std::vector<std::unique_ptr<TRawClient>> held;
    // Each connection sends a head without its closing blank line, so the server keeps it open
    // waiting for the rest.
    for (std::size_t i = 0; i < limits.MaxConnectionsPerClient; ++i) {
        held.push_back(std::make_unique<TRawClient>("127.0.0.2", port));
        ASSERT_TRUE(held.back()->Connected);
        held.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    // The fifth connection from the same address goes beyond the limit and should be closed at
    // once.
    TRawClient extra("127.0.0.2", port);
    EXPECT_TRUE(extra.ClosedWithin(1000ms)) << "a client at its limit gets no further connection";

    const auto started = std::chrono::steady_clock::now();
    const auto other = RunCommand("curl --silent --show-error --max-time 20 " + ShellQuote(server.Url()));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(other.Out, "hello") << other.Err;
    std::cout << "another client answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms while 127.0.0.2 held " << held.size() << " connections" << std::endl;

    // A head trickled a byte at a time gains nothing: the limit counts from the start of the head.
    held[0]->Send("X");
    // All held connections must be closed once their head time runs out, the one with a byte added
    // included.
    for (const auto& connection : held) {
        EXPECT_TRUE(connection->ClosedWithin(5000ms)) << "a head not finished within its time is closed";
    }
    held.clear();
    TRawClient again("127.0.0.2", port);
    again.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(again.ClosedWithin(5000ms));
    EXPECT_EQ(again.Received.rfind("HTTP/1.1 200", 0), 0u)
        << "the closed connections were given back to their client: " << again.Received;
}

TEST(WebServer, AMalformedRequestIsABadRequestWithTheHeadersOfEveryAnswer) {
    const hostapp::TWebServer server("127.0.0.1:0", std::nullopt, Hello);
    const host::test::TTempDir scratch;
    const std::string dump = scratch.File("answer");
    // The request gives a Content-Length that is not a number; `timeout 10 cat` copies what the
    // server sends until it closes the connection, at most ten seconds.
    const auto run =
        RunCommand("bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(PortOf(server)) +
                   " && printf \"GET / HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: nine\\r\\n\\r\\n\" >&3 && "
                   "timeout 10 cat <&3' >" +
                   ShellQuote(dump));
    const std::string answer = host::test::ReadTextFile(dump);
    ASSERT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer << run.Err;
    std::vector<std::pair<std::string, std::string>> headers;
    std::istringstream lines(answer);
    // getline drops the "\n" but keeps the "\r", so the blank line ending the head reads as "\r",
    // and each value is cut one character short to drop it.
    for (std::string line; std::getline(lines, line) && line != "\r";) {
        if (const auto colon = line.find(": "); colon != std::string::npos) {
            headers.emplace_back(line.substr(0, colon), line.substr(colon + 2, line.size() - colon - 3));
        }
    }
    // Even an error answer made before any handler ran must carry the same policy headers as a
    // console page.
    console_test::ExpectPolicyHeaders(console_test::HeaderMap(headers), hostapp::TPagePolicy::Console,
                                      answer);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
}

} // namespace
