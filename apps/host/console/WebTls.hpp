#pragma once

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>

namespace hostapp {

// The console's TLS as a careful server offers it (Mozilla's "intermediate" configuration): TLS 1.3, and TLS
// 1.2 with forward-secret AEAD suites only (ECDHE with AES-GCM or ChaCha20-Poly1305), no renegotiation, no
// compression. The certificate is a PEM file with the chain and its private key; raises host::Exception when
// it cannot be read, its key does not belong to it, or it is not valid now (expired, or not yet valid), so
// that a console nobody's browser would accept never starts.
std::unique_ptr<boost::asio::ssl::context> MakeConsoleTlsContext(const std::filesystem::path& certificate);

} // namespace hostapp
