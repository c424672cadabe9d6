/*
 * Keeps one process-wide PEM text behind a mutex, so a set and a read from different threads never
 * overlap; each read returns its own string.
 */
#include "host/net/TrustStore.hpp"

#include <mutex>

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

} // namespace host
