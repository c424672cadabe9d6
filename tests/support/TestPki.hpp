#pragma once

#include "host/core/Bytes.hpp"

#include <filesystem>
#include <string>

namespace host::test {

// Certificates and keys for TLS tests, written as files into one directory: a CA the tests trust, a server
// certificate for localhost and 127.0.0.1 signed by it, a client certificate in a PFX file, and a second,
// untrusted CA with a server certificate of its own for tests that must see a server refused. Keys are EC
// P-256 and unencrypted PEM; only the PFX files carry a password.
struct TTestPki {
    // Writes every file into `directory`, which must exist.
    explicit TTestPki(const std::filesystem::path& directory, std::string clientPfxPassword = "secret");

    // One set per test program, made on first use in a temporary directory that is removed at exit.
    static const TTestPki& Shared();

    std::filesystem::path Directory;
    std::filesystem::path CaCertificate;          // ca.pem
    std::filesystem::path ServerCertificate;      // server.pem
    std::filesystem::path ServerKey;              // server-key.pem
    std::filesystem::path ClientPfx;              // client.pfx: client certificate, its key and ca.pem
    std::filesystem::path ClientCertificate;      // client.pem: the client certificate of client.pfx
    std::filesystem::path ClientKey;              // client-key.pem: its key
    std::filesystem::path RogueCaCertificate;     // rogue-ca.pem
    std::filesystem::path RogueServerCertificate; // rogue-server.pem: for localhost, signed by the rogue CA
    std::filesystem::path RogueServerKey;         // rogue-server-key.pem
    std::filesystem::path DamagedPfx;             // damaged.pfx: client.pfx with bytes in its middle flipped
    std::filesystem::path OtherClientPfx;         // other-client.pfx: a second client of the same CA

    std::string ClientPfxPassword;
    TBytes ClientPfxBytes;
    TBytes DamagedPfxBytes;
    TBytes OtherClientPfxBytes;
    // Subject of the client certificate as a server prints it (RFC 2253), to compare with what a server saw.
    std::string ClientSubject;
    std::string OtherClientSubject;
};

// The bytes of a PKCS#12 file with enough bytes in its encrypted middle flipped that neither its MAC nor its
// content can survive.
TBytes DamagedCopy(TBytes bytes);

// Trusts the test CA for every HTTPS client of the process while it lives, as a host does once the CA was
// imported.
class TTrustedTestCa {
public:
    TTrustedTestCa();
    ~TTrustedTestCa();
    TTrustedTestCa(const TTrustedTestCa&) = delete;
    TTrustedTestCa& operator=(const TTrustedTestCa&) = delete;
};

} // namespace host::test
