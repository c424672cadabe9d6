#pragma once

#include "HostSession.hpp"
#include "host/core/Bytes.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <optional>
#include <string>

namespace hostapp {

// What a person checks about a client certificate before trusting it with the practice's invoices.
struct TCertificateSummary {
    std::string Subject;
    std::string Issuer;
    // The last day it is valid, "13.12.2027".
    std::string Expires;
};

// The certificate of a PKCS#12 file opened with its password; empty when it does not open or holds none.
sslhandles::TX509Ptr CertificateOfPkcs12(const host::TBytes& pfx, const std::string& password);

// The certificate of a PKCS#12 file opened with its password; nothing when it does not open.
std::optional<TCertificateSummary> SummariseCertificate(const host::TBytes& pfx, const std::string& password);

// The same of the certificate the host keeps for the module; nothing when none is stored or it does not open.
std::optional<TCertificateSummary> StoredCertificateSummary(THostSession& session);

} // namespace hostapp
