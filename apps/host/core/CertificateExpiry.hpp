#pragma once

#include "HostSession.hpp"
#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"

#include <optional>
#include <string>

namespace hostapp {

// The moment the certificate of a PKCS#12 file stops being valid; nothing when it does not open with the
// password.
std::optional<host::TDateTime> CertificateNotAfter(const host::TBytes& pfx, const std::string& password);

// The same of the client certificate the host keeps for the module, opened with the CertPassword setting
// as the module reads it; nothing when none is stored or it does not open.
std::optional<host::TDateTime> StoredCertificateNotAfter(THostSession& session);

// Whole days from `now` until `notAfter` (0 on its last day, negative once it ran out).
int DaysLeft(host::TDateTime notAfter, host::TDateTime now);

// The warning a certificate with that many days left has earned: 30, 7 or 1 (the nearest it has reached),
// nothing with more than 30 days or once it ran out.
std::optional<int> ExpiryThreshold(int daysLeft);

} // namespace hostapp
