#pragma once

#include "HostSession.hpp"
#include "host/core/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace hostapp {

// A client certificate to store: the PKCS#12 bytes, the password that opens them (nothing: the stored
// CertPassword) and the release to record (nothing: the stored one + 1); and for messages, what the bytes are
// ("file practice.pfx"), where a password came from ("given on standard input") and how to give one.
struct TCertificateImport {
    host::TBytes Pfx;
    std::optional<std::string> Password;
    std::optional<std::int64_t> Release;
    std::string Source;
    std::string PasswordOrigin;
    std::string PasswordHint;
};

// What was stored: the release and, when a password came with the certificate, the stored password as a
// person reads it ("***").
struct TCertificateStored {
    std::string Release;
    std::optional<std::string> Password;
};

// Opens the certificate with its password before it replaces a working one, then stores certificate, release
// and password together, or nothing. Raises saying why it does not open (damaged, wrong password, no key).
TCertificateStored ImportClientCertificate(THostSession& session, const TCertificateImport& certificate);

// The client certificate the host keeps for the module, and the password the module opens it with.
struct TStoredClientCertificate {
    host::TBytes Pfx;
    std::string Password;
};

// What is stored now; nothing when no certificate is.
std::optional<TStoredClientCertificate> ReadStoredClientCertificate(THostSession& session);

// Where the module looks for its client certificate in the host's data store.
inline constexpr const char* ClientCertificateGUID = "{A0C69CD0-6513-42FC-8967-251A44BE8040}";

// The setting keys of the stored release and password, as the module publishes them.
inline constexpr const char* CertReleaseKey = "CertRelease";
inline constexpr const char* CertPasswordKey = "CertPassword";

} // namespace hostapp
