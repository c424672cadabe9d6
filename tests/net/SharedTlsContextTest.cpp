#include "TestPki.hpp"
#include "host/core/Exception.hpp"
#include "host/net/detail/TlsContext.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

TTlsOptions WithCertificate(const TBytes& pfx, const std::string& password) {
    TTlsOptions tls;
    tls.CertData = pfx;
    tls.CertPassword = password;
    return tls;
}

// The service hands its certificate's bytes, read afresh from the database, to every session: the PKCS#12 is
// decoded when those bytes (or the password) change, not at every session. A context is the decoded
// certificate, so one context for the same bytes is one decoding.
TEST(SharedTlsContext, ACertificateIsDecodedOncePerChangeOfItsBytes) {
    const test::TTestPki& pki = test::TTestPki::Shared();
    const auto first = SharedTlsContext(WithCertificate(pki.ClientPfxBytes, pki.ClientPfxPassword));
    const TBytes copy = pki.ClientPfxBytes;
    EXPECT_EQ(SharedTlsContext(WithCertificate(copy, pki.ClientPfxPassword)), first)
        << "the same bytes again";

    const auto other = SharedTlsContext(WithCertificate(pki.OtherClientPfxBytes, pki.ClientPfxPassword));
    EXPECT_NE(other, first) << "other bytes";
    EXPECT_EQ(SharedTlsContext(WithCertificate(pki.OtherClientPfxBytes, pki.ClientPfxPassword)), other);
    EXPECT_EQ(SharedTlsContext(WithCertificate(pki.ClientPfxBytes, pki.ClientPfxPassword)), first)
        << "the certificate before, back again";

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(SharedTlsContext(WithCertificate(pki.ClientPfxBytes, "wrong")), Exception)
            << "a certificate that cannot be opened is refused every time, never kept";
    }
}

} // namespace
} // namespace host
