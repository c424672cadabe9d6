/*
 * Keeps one process-wide PEM text of additional trusted CA certificates behind a mutex and parses
 * PEM text into certificates. The setter and getter both take the lock, and the getter returns a
 * copy, so a reader gets the text as it stood. SplitPemCertificates finds each BEGIN CERTIFICATE
 * marker, parses the certificate there with OpenSSL and writes it back out as PEM.
 * DescribeCertificate reads the first certificate of a text and returns its subject as one line.
 */
#include "host/net/TrustStore.hpp"

#include "host/core/Exception.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <memory>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace host {

namespace {

std::mutex GLock;
std::string GCertificates;

} // namespace

void SetAdditionalTrustedCertificates(std::string pem) {
    std::lock_guard guard(GLock);
    GCertificates = std::move(pem);
}

std::string AdditionalTrustedCertificates() {
    std::lock_guard guard(GLock);
    return GCertificates;
}

namespace {

using TCertificate = sslhandles::TX509Ptr;

TCertificate ReadCertificate(const std::string& pem) {
    // The memory BIO reads straight from pem's buffer, which outlives it here.
    sslhandles::TBioPtr input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return TCertificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr));
}

std::string ToPem(X509* certificate) {
    sslhandles::TBioPtr output(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(output.get(), certificate);
    char* data = nullptr;
    // The size and data pointer cover the PEM text that the BIO holds.
    const long size = BIO_get_mem_data(output.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

std::vector<std::string> SplitPemCertificates(const std::string& pem) {
    constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
    std::vector<std::string> certificates;
    for (auto start = pem.find(Begin); start != std::string::npos;
         start = pem.find(Begin, start + Begin.size())) {
        // The substring starts at this marker, and the parse reads only the first certificate in
        // it. The search then resumes past the marker.
        auto certificate = ReadCertificate(pem.substr(start));
        if (!certificate) {
            // Certificates are counted from 1 in the message.
            throw Exception("Certificate " + std::to_string(certificates.size() + 1) +
                            " of the PEM text cannot be read");
        }
        // Each one is stored in OpenSSL's own PEM form, so text around or between blocks is not
        // kept.
        certificates.push_back(ToPem(certificate.get()));
    }
    // Text without any marker raises rather than returning an empty list.
    if (certificates.empty()) {
        throw Exception("The text holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\")");
    }
    return certificates;
}

std::string DescribeCertificate(const std::string& pem) {
    const auto certificate = ReadCertificate(pem);
    if (!certificate) {
        throw Exception("The certificate cannot be read");
    }
    char subject[512];
    // X509_NAME_oneline writes at most the buffer's 512 bytes, terminator included, and cuts a
    // longer subject there.
    X509_NAME_oneline(X509_get_subject_name(certificate.get()), subject, sizeof subject);
    return subject;
}

} // namespace host
