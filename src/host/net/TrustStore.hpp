#pragma once

#include "host/core/Api.hpp"

#include <string>

namespace host {

// CA certificates (PEM) that the host trusts in addition to the system's: the private CA of a practice's Box
// appliance, or of the simulator. Set by the host from its data store; read by every new HTTPS client.
HOST_API void SetAdditionalTrustedCertificates(std::string pem);
HOST_API std::string AdditionalTrustedCertificates();

} // namespace host
