#pragma once

#include <string>

namespace hostapp {

// How the mail server is reached: TLS from the first byte (smtps://), STARTTLS or nothing (smtp:// to
// anything but this machine), or STARTTLS when the server offers it (smtp:// to a loopback address, the
// only place where a message may travel in the clear: it never leaves the machine).
enum class TSmtpTls { Implicit, StartTlsRequired, StartTlsIfOffered };

// What an SMTP URL names, as libcurl reads it.
struct TSmtpAddress {
    std::string Scheme;
    std::string Host;
    TSmtpTls Tls = TSmtpTls::StartTlsRequired;
};

// Reads an smtp:// or smtps:// URL; raises host::Exception saying what cannot work: another scheme, no
// server, user information (the password goes through --password-stdin, never into a URL that is shown), a
// query or fragment.
TSmtpAddress ReadSmtpAddress(const std::string& url);

// Whether the server name is this machine: "localhost", 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host);

} // namespace hostapp
