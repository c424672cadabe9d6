#pragma once

#include <filesystem>
#include <string>

namespace boxsim {

// File names of a simulator PKI folder; `pki` writes them, `serve` reads them.
struct TPkiFiles {
    explicit TPkiFiles(const std::filesystem::path& folder);

    std::filesystem::path CaCertificate;     // ca.pem: the CA that signs server and client certificates
    std::filesystem::path ServerCertificate; // server.pem: for localhost and 127.0.0.1
    std::filesystem::path ServerKey;         // server-key.pem: unencrypted, readable by its owner only
    std::filesystem::path ClientPfx;         // client.pfx: client certificate and key under a password
};

// How client.pfx is protected: as OpenSSL 3 does by default (AES-256 with PBKDF2, SHA-256 MAC), or in the
// older form many PFX files in practices still have (certificates under RC2-40, the key under 3DES, SHA-1
// MAC).
enum class TPfxForm { Current, Legacy };

// Makes a fresh CA, a server certificate and a client certificate and writes them into `folder` (created when
// missing). The CA key is not kept: nobody needs to sign anything later, so it is safer never on disk.
void WritePki(const std::filesystem::path& folder, const std::string& clientPassword,
              TPfxForm pfxForm = TPfxForm::Current);

} // namespace boxsim
