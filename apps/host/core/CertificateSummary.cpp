/*
 * Opens PKCS#12 files with OpenSSL and turns the certificate inside into the text a person checks.
 * CertificateOfPkcs12 does the opening and owns what OpenSSL hands back; SummariseCertificate
 * formats subject, issuer and last day from it; StoredCertificateSummary applies the same to the
 * bytes and password ReadStoredClientCertificate returns.
 */
#include "CertificateSummary.hpp"

#include "ClientCertificate.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <ctime>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <utility>

namespace hostapp {

namespace {

std::string NameText(const X509_NAME* name) {
    // X509_NAME_oneline cuts a longer name to fit this buffer.
    char text[512];
    X509_NAME_oneline(name, text, sizeof text);
    return text;
}

std::string DateText(const ASN1_TIME* time) {
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    char text[16];
    // "%d.%m.%Y" gives ten characters, such as "13.12.2027", so the 16-byte buffer holds it with
    // its terminator.
    std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
    return text;
}

} // namespace

sslhandles::TX509Ptr CertificateOfPkcs12(const host::TBytes& pfx, const std::string& password) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pfx.data());
    // d2i_PKCS12 moves `data` past what it read; only the local copy of the pointer changes.
    const sslhandles::TPkcs12Ptr file(d2i_PKCS12(nullptr, &data, static_cast<long>(pfx.size())));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    // No chain of further certificates is asked for (nullptr), only the key and the certificate.
    const bool opened = file && PKCS12_parse(file.get(), password.c_str(), &key, &certificate, nullptr) == 1;
    // Both are taken into owning handles before the outcome is looked at, so the key is freed, and
    // so is the certificate whenever it is not returned.
    const sslhandles::TKeyPtr ownedKey(key);
    sslhandles::TX509Ptr ownedCertificate(certificate);
    // A failed parse leaves entries in OpenSSL's per-thread error queue; clearing it keeps them
    // from showing up in a later, unrelated OpenSSL call.
    ERR_clear_error();
    return opened ? std::move(ownedCertificate) : sslhandles::TX509Ptr();
}

std::optional<TCertificateSummary> SummariseCertificate(const host::TBytes& pfx,
                                                        const std::string& password) {
    const sslhandles::TX509Ptr certificate = CertificateOfPkcs12(pfx, password);
    if (!certificate) {
        return std::nullopt;
    }
    return TCertificateSummary{NameText(X509_get_subject_name(certificate.get())),
                               NameText(X509_get_issuer_name(certificate.get())),
                               DateText(X509_get0_notAfter(certificate.get()))};
}

std::optional<TCertificateSummary> StoredCertificateSummary(THostSession& session) {
    const auto stored = ReadStoredClientCertificate(session);
    return stored ? SummariseCertificate(stored->Pfx, stored->Password) : std::nullopt;
}

} // namespace hostapp
