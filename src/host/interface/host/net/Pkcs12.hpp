#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <string>

namespace host {

// What opening a PKCS#12 (.pfx) file with a password found.
enum class TPkcs12Status {
    Opened,
    Damaged,        // no PKCS#12 structure, contents that cannot be decoded, or altered contents
    WrongPassword,  // the password neither verifies the file's integrity code (MAC) nor decrypts any part
    WithoutKeyPair, // it opened, but holds no certificate with its matching private key
};

// The verdict on a PKCS#12 file. Its key and certificates do not leave this check: the TLS layer opens the
// file itself when a connection needs them.
struct TPkcs12Contents {
    TPkcs12Status Status = TPkcs12Status::Damaged;
};

// Opens PKCS#12 data with its password, the older RC2 and 3DES encryptions included. An empty password also
// opens a file written without any password. Leaves nothing on OpenSSL's error queue.
HOST_API TPkcs12Contents OpenPkcs12(const TBytes& bytes, const std::string& password);

} // namespace host
