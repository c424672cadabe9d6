/*
 * Works out when a client certificate runs out and what warning that has earned.
 * CertificateNotAfter opens the PKCS#12 through CertificateOfPkcs12 and reads the certificate's
 * end of validity, and StoredCertificateNotAfter feeds it the bytes and password
 * ReadStoredClientCertificate returns. A caller passes that moment and the current time to
 * DaysLeft, and the count to ExpiryThreshold.
 */
#include "CertificateExpiry.hpp"

#include "CertificateSummary.hpp"
#include "ClientCertificate.hpp"

#include <array>
#include <ctime>
#include <openssl/x509.h>

namespace hostapp {

std::optional<host::TDateTime> CertificateNotAfter(const host::TBytes& pfx, const std::string& password) {
    const sslhandles::TX509Ptr certificate = CertificateOfPkcs12(pfx, password);
    std::tm parts{};
    // A file that does not open and a date OpenSSL cannot read both give nothing.
    if (!certificate || ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &parts) != 1) {
        return std::nullopt;
    }
    // timegm takes the parts as UTC, which is how ASN1_TIME_to_tm fills them, so the local time
    // zone plays no part.
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::from_time_t(timegm(&parts)));
}

std::optional<host::TDateTime> StoredCertificateNotAfter(THostSession& session) {
    const auto stored = ReadStoredClientCertificate(session);
    return stored ? CertificateNotAfter(stored->Pfx, stored->Password) : std::nullopt;
}

int DaysLeft(host::TDateTime notAfter, host::TDateTime now) {
    // Floored: 23 hours left gives 0, and one hour past the end gives -1.
    return static_cast<int>(std::chrono::floor<std::chrono::days>(notAfter - now).count());
}

std::optional<int> ExpiryThreshold(int daysLeft) {
    // Smallest first, so the nearest level wins: 5 days left stops at 7, 0 days at 1, 31 days or a
    // negative count match none.
    for (const int threshold : std::array{1, 7, 30}) {
        if (daysLeft >= 0 && daysLeft <= threshold) {
            return threshold;
        }
    }
    return std::nullopt;
}

} // namespace hostapp
