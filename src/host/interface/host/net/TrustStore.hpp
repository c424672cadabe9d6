#pragma once

#include "host/core/Api.hpp"

#include <string>
#include <vector>

namespace host {

// CA certificates (PEM) that the host trusts in addition to the system's: the private CA of a practice's Box
// appliance, or of the simulator. Set by the host from its data store; read by every new HTTPS client.
HOST_API void SetAdditionalTrustedCertificates(std::string pem);
HOST_API std::string AdditionalTrustedCertificates();

// Where the host keeps those certificates in its data store.
inline constexpr const char* TrustedCertificatesGUID = "{6B0F3E52-8C1D-4A7B-9E25-3D4F1A6C8B90}";

// The certificates of a PEM text, each as its own PEM block; raises host::Exception when the text holds none
// or one that cannot be read.
HOST_API std::vector<std::string> SplitPemCertificates(const std::string& pem);
// One line per certificate: its subject.
HOST_API std::string DescribeCertificate(const std::string& pem);

} // namespace host
