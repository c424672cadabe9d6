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

// Makes a fresh CA, a server certificate and a client certificate and writes them into `folder` (created when
// missing). The CA key is not kept: nobody needs to sign anything later, so it is safer never on disk.
void WritePki(const std::filesystem::path& folder, const std::string& clientPassword);

} // namespace boxsim
