#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host::test {

// How the test mail server behaves: its TLS ("starttls" required before MAIL, "implicit" from the first byte,
// "none"), the credentials it requires (none when User is empty), what it refuses ("535" every login, "550"
// every recipient, empty nothing), the address it listens on, and its certificate and key (the test PKI's
// server certificate for localhost and 127.0.0.1 unless given).
struct TSmtpServerOptions {
    std::string Tls = "starttls";
    std::string User;
    std::string Password;
    std::string Refuse;
    std::string Host = "127.0.0.1";
    std::filesystem::path Certificate;
    std::filesystem::path Key;
};

// A server that requires this login; with `refuse`, one that refuses as TSmtpServerOptions::Refuse says.
TSmtpServerOptions WithLogin(const std::string& user, const std::string& password,
                             const std::string& refuse = {});
// A server of that TLS ("implicit", "none"), listening on `host`.
TSmtpServerOptions WithTls(const std::string& tls, const std::string& host = "127.0.0.1");

// A local mail server (tests/support/smtp_server.py on Debian's aiosmtpd) running as a child process while
// the object lives. Every message it takes is a JSON file in its folder: envelope, whether TLS and a login
// were used, and the headers and text as a mail reader decodes them.
class TSmtpTestServer {
public:
    TSmtpTestServer(const std::filesystem::path& folder, TSmtpServerOptions options);
    ~TSmtpTestServer();
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    int Port() const noexcept { return FPort; }
    // "smtp://127.0.0.1:PORT" (or smtps://).
    std::string Url(const std::string& scheme = "smtp") const;
    // The messages taken so far, in the order they came.
    std::vector<boost::json::object> Messages() const;
    // Waits until at least `count` messages came (bounded generously); the messages then.
    std::vector<boost::json::object>
    WaitForMessages(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) const;

private:
    std::filesystem::path FFolder;
    std::string FHost;
    pid_t FPid = -1;
    int FPort = 0;
};

// A text field of a received message.
std::string Field(const boost::json::object& message, const char* name);

// An address of this machine that is not a loopback address (its network card's), to reach a server here
// as if from afar; empty when the machine has none.
std::string NonLoopbackAddress();

} // namespace host::test
