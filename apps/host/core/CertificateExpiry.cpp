#include "CertificateExpiry.hpp"

#include "ClientCertificate.hpp"
#include "host/plugin/PublishedProperty.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <array>
#include <ctime>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace hostapp {

std::optional<host::TDateTime> CertificateNotAfter(const host::TBytes& pfx, const std::string& password) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pfx.data());
    const sslhandles::TPkcs12Ptr file(d2i_PKCS12(nullptr, &data, static_cast<long>(pfx.size())));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    const bool opened = file && PKCS12_parse(file.get(), password.c_str(), &key, &certificate, nullptr) == 1;
    const sslhandles::TKeyPtr ownedKey(key);
    const sslhandles::TX509Ptr ownedCertificate(certificate);
    std::tm parts{};
    const bool read = opened && certificate && ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &parts) == 1;
    ERR_clear_error();
    if (!read) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::from_time_t(timegm(&parts)));
}

std::optional<host::TDateTime> StoredCertificateNotAfter(THostSession& session) {
    const auto stored = ReadStoredClientCertificate(session);
    return stored ? CertificateNotAfter(stored->Pfx, stored->Password) : std::nullopt;
}

int DaysLeft(host::TDateTime notAfter, host::TDateTime now) {
    return static_cast<int>(std::chrono::floor<std::chrono::days>(notAfter - now).count());
}

std::optional<int> ExpiryThreshold(int daysLeft) {
    for (const int threshold : std::array{1, 7, 30}) {
        if (daysLeft >= 0 && daysLeft <= threshold) {
            return threshold;
        }
    }
    return std::nullopt;
}

} // namespace hostapp
