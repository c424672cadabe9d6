/*
 * Generates a throwaway PKI for TLS tests with OpenSSL and writes it as PEM and PKCS#12 files. The
 * constructor makes EC keys with NewKey, has Issue sign each certificate according to a TProfile,
 * and then writes keys, certificates and PFX encodings. One trusted CA signs the server and both
 * clients, and a separate rogue CA signs a server of its own. Any OpenSSL step that fails throws
 * Exception carrying the name of that step. Shared keeps one set for the whole program, and
 * TTrustedTestCa installs that set's CA as trusted while it lives.
 */
#include "TestPki.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/net/TrustStore.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <atomic>
#include <fstream>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace host::test {

namespace {

using TKey = sslhandles::TKeyPtr;
using TCertificate = sslhandles::TX509Ptr;
using TExtension = sslhandles::TX509ExtensionPtr;
using TPkcs12 = sslhandles::TPkcs12Ptr;
using TBio = sslhandles::TBioPtr;

// Its certificates belong to their own handles.
using TCertificateStack = sslhandles::TX509BorrowingStackPtr;

// Reports only the first queued OpenSSL error, then clears the queue so a later failure does not
// show a stale message; "no detail" stands when the queue was empty.
[[noreturn]] void ThrowOpenSslError(const std::string& step) {
    char text[256] = "no detail";
    if (const unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, text, sizeof text);
    }
    ERR_clear_error();
    throw Exception("test PKI: " + step + " failed: " + text);
}

// Gives back a non-null handle unchanged; a null handle means the step failed.
template <typename T> T Checked(T handle, const std::string& step) {
    if (!handle) {
        ThrowOpenSslError(step);
    }
    return handle;
}

// OpenSSL returns 1 on success here, so zero and negative results both count as failure.
void Check(int result, const std::string& step) {
    if (result <= 0) {
        ThrowOpenSslError(step);
    }
}

TKey NewKey() {
    // Asks the one-shot keygen for an EC key on the P-256 curve; a null result throws rather than
    // reaching a handle.
    return TKey(Checked(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), "EC key generation"));
}

// What a certificate is for: its subject and the extensions that say so.
struct TProfile {
    std::string CommonName;
    std::string BasicConstraints;
    std::string KeyUsage;
    std::string ExtendedKeyUsage;
    std::string SubjectAltName;
};

// An empty value adds no extension, so leaving a profile field empty omits it, as the CA does with
// its extended key usage and alternative names.
void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
    if (value.empty()) {
        return;
    }
    TExtension extension(
        Checked(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()), "extension " + value));
    Check(X509_add_ext(certificate, extension.get(), -1), "adding extension " + value);
}

void SetSubject(X509* certificate, const std::string& commonName) {
    X509_NAME* name = X509_get_subject_name(certificate);
    // A length of -1 takes the whole C string, and a location of -1 appends, so the entries keep
    // the order in which they are added.
    const auto add = [name](const char* field, const std::string& value) {
        Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0),
              "subject " + value);
    };
    add("C", "CH");
    add("O", "MediData test PKI");
    add("CN", commonName);
}

// Signs `key`'s certificate with the issuer's key; a null issuer makes it self-signed.
TCertificate Issue(const TProfile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Shared by every certificate of the process and atomic, so the certificates it issues get
    // distinct serials 1, 2, 3 and so on.
    static std::atomic<long> serial = 1;
    TCertificate certificate(Checked(X509_new(), "certificate allocation"));
    X509* subject = certificate.get();
    Check(X509_set_version(subject, X509_VERSION_3), "certificate version");
    Check(ASN1_INTEGER_set(X509_get_serialNumber(subject), serial++), "serial number");
    // Valid from one hour ago, so a slightly skewed clock still accepts it, until seven days from
    // now.
    Checked(X509_gmtime_adj(X509_getm_notBefore(subject), -60 * 60), "start of validity");
    Checked(X509_gmtime_adj(X509_getm_notAfter(subject), 7 * 24 * 60 * 60), "end of validity");
    Check(X509_set_pubkey(subject, key), "public key");
    SetSubject(subject, profile.CommonName);
    // With no issuer the certificate names and signs itself, which makes a self-signed root.
    X509* signer = issuer ? issuer : subject;
    Check(X509_set_issuer_name(subject, X509_get_subject_name(signer)), "issuer name");

    X509V3_CTX context;
    // The context names the signer, so "keyid:always" below takes the authority key identifier
    // from the signer's subject key identifier; for a self-signed certificate that is the one
    // added just before it.
    X509V3_set_ctx(&context, signer, subject, nullptr, nullptr, 0);
    AddExtension(subject, context, NID_basic_constraints, profile.BasicConstraints);
    AddExtension(subject, context, NID_key_usage, profile.KeyUsage);
    AddExtension(subject, context, NID_ext_key_usage, profile.ExtendedKeyUsage);
    AddExtension(subject, context, NID_subject_alt_name, profile.SubjectAltName);
    AddExtension(subject, context, NID_subject_key_identifier, "hash");
    AddExtension(subject, context, NID_authority_key_identifier, "keyid:always");

    // Signed with the issuer's key, or with the certificate's own key when no issuer key is given.
    Check(X509_sign(subject, issuerKey ? issuerKey : key, EVP_sha256()), "signing");
    return certificate;
}

struct TIssued {
    TKey Key;
    TCertificate Certificate;
};

TIssued NewCa(const std::string& commonName) {
    TKey key = NewKey();
    TCertificate certificate =
        Issue({commonName, "critical,CA:TRUE,pathlen:0", "critical,keyCertSign,cRLSign", "", ""}, key.get(),
              nullptr, nullptr);
    return {std::move(key), std::move(certificate)};
}

TIssued NewLeaf(const TProfile& profile, const TIssued& ca) {
    TKey key = NewKey();
    TCertificate certificate = Issue(profile, key.get(), ca.Certificate.get(), ca.Key.get());
    return {std::move(key), std::move(certificate)};
}

TIssued NewServer(const TIssued& ca) {
    return NewLeaf({"localhost", "critical,CA:FALSE", "critical,digitalSignature", "serverAuth",
                    "DNS:localhost,IP:127.0.0.1"},
                   ca);
}

TIssued NewClient(const TIssued& ca, const std::string& commonName = "MediData test client") {
    return NewLeaf({commonName, "critical,CA:FALSE", "critical,digitalSignature", "clientAuth", ""}, ca);
}

TBio OpenForWriting(const std::filesystem::path& file) {
    // Opened in binary mode; a file that cannot be opened throws with its path.
    return TBio(Checked(BIO_new_file(file.c_str(), "wb"), "opening " + file.string()));
}

void WriteCertificate(const std::filesystem::path& file, X509* certificate) {
    // The BIO is a temporary, so the file is flushed and closed once the statement ends.
    Check(PEM_write_bio_X509(OpenForWriting(file).get(), certificate), "writing " + file.string());
}

void WriteKey(const std::filesystem::path& file, EVP_PKEY* key) {
    // Written with no cipher and no password, so the key stays plain PEM.
    Check(PEM_write_bio_PrivateKey(OpenForWriting(file).get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "writing " + file.string());
}

void WriteBytes(const std::filesystem::path& file, const TBytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed flush also reports an earlier failure to open or write.
    if (!out.flush()) {
        throw Exception("test PKI: writing " + file.string() + " failed");
    }
}

TBytes PfxBytes(const TIssued& client, const TIssued& ca, const std::string& password) {
    // The stack borrows the CA certificate and frees none of its entries, so the CA's own handle
    // still owns that certificate.
    TCertificateStack chain(Checked(sk_X509_new_null(), "certificate chain"));
    Check(sk_X509_push(chain.get(), ca.Certificate.get()), "certificate chain");
    // Zero for the algorithms, iteration counts and key type lets the library choose its defaults.
    TPkcs12 pfx(Checked(PKCS12_create(password.c_str(), "MediData test client", client.Key.get(),
                                      client.Certificate.get(), chain.get(), 0, 0, 0, 0, 0),
                        "PFX creation"));
    // The first call only measures the encoding; the second writes it through a copy of the
    // pointer, because i2d moves the pointer past what it wrote.
    const int size = i2d_PKCS12(pfx.get(), nullptr);
    Check(size, "PFX encoding");
    TBytes bytes(static_cast<std::size_t>(size));
    unsigned char* out = bytes.data();
    Check(i2d_PKCS12(pfx.get(), &out), "PFX encoding");
    return bytes;
}

std::string SubjectText(X509* certificate) {
    TBio memory(Checked(BIO_new(BIO_s_mem()), "memory BIO"));
    Check(X509_NAME_print_ex(memory.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253),
          "subject");
    char* data = nullptr;
    // Memory BIO data is not NUL-terminated, so the string is built from the returned length.
    const long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Keeps the shared PKI's directory alive exactly as long as the program.
struct TSharedPki {
    // Declared before Pki, so the directory exists before the files are written and is removed
    // only after the PKI is destroyed.
    TTempDir Directory;
    TTestPki Pki{Directory.Path()};
};

} // namespace

TTestPki::TTestPki(const std::filesystem::path& directory, std::string clientPfxPassword)
    : Directory(directory), CaCertificate(directory / "ca.pem"), ServerCertificate(directory / "server.pem"),
      ServerKey(directory / "server-key.pem"), ClientPfx(directory / "client.pfx"),
      ClientCertificate(directory / "client.pem"), ClientKey(directory / "client-key.pem"),
      RogueCaCertificate(directory / "rogue-ca.pem"), RogueServerCertificate(directory / "rogue-server.pem"),
      RogueServerKey(directory / "rogue-server-key.pem"), DamagedPfx(directory / "damaged.pfx"),
      OtherClientPfx(directory / "other-client.pfx"), ClientPfxPassword(std::move(clientPfxPassword)) {
    const TIssued ca = NewCa("MediData test CA");
    const TIssued server = NewServer(ca);
    const TIssued client = NewClient(ca);
    WriteCertificate(CaCertificate, ca.Certificate.get());
    WriteCertificate(ServerCertificate, server.Certificate.get());
    WriteKey(ServerKey, server.Key.get());

    WriteCertificate(ClientCertificate, client.Certificate.get());
    WriteKey(ClientKey, client.Key.get());
    ClientPfxBytes = PfxBytes(client, ca, ClientPfxPassword);
    // The damaged copy comes from the exact bytes written to client.pfx, so the two files differ
    // only in the flipped range.
    DamagedPfxBytes = DamagedCopy(ClientPfxBytes);
    WriteBytes(ClientPfx, ClientPfxBytes);
    WriteBytes(DamagedPfx, DamagedPfxBytes);
    ClientSubject = SubjectText(client.Certificate.get());
    const TIssued otherClient = NewClient(ca, "MediData other test client");
    // Uses the same CA and password as the first client, so only the identity differs.
    OtherClientPfxBytes = PfxBytes(otherClient, ca, ClientPfxPassword);
    WriteBytes(OtherClientPfx, OtherClientPfxBytes);
    OtherClientSubject = SubjectText(otherClient.Certificate.get());

    // This CA is never written where a test trusts it, which is why servers signed by it are
    // refused.
    const TIssued rogueCa = NewCa("MediData rogue CA");
    const TIssued rogueServer = NewServer(rogueCa);
    WriteCertificate(RogueCaCertificate, rogueCa.Certificate.get());
    WriteCertificate(RogueServerCertificate, rogueServer.Certificate.get());
    WriteKey(RogueServerKey, rogueServer.Key.get());
}

TBytes DamagedCopy(TBytes bytes) {
    // Flips up to 16 bytes from the middle, capped at the end. A 10-byte input flips bytes 5 to 9,
    // and an empty input comes back empty.
    const std::size_t middle = bytes.size() / 2;
    for (std::size_t i = middle; i < middle + 16 && i < bytes.size(); ++i) {
        bytes[i] ^= 0xFF;
    }
    return bytes;
}

const TTestPki& TTestPki::Shared() {
    // A function-local static, built once on the first call even with threads, and destroyed at
    // exit together with its directory.
    static const TSharedPki shared;
    return shared.Pki;
}

TTrustedTestCa::TTrustedTestCa() {
    // Hands the PEM text of the shared CA to the trust store.
    SetAdditionalTrustedCertificates(ReadTextFile(TTestPki::Shared().CaCertificate));
}

TTrustedTestCa::~TTrustedTestCa() {
    // Hands over an empty text in its place when the object ends.
    SetAdditionalTrustedCertificates({});
}

} // namespace host::test
