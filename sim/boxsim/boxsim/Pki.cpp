/*
 * Generates a throwaway PKI: a self-signed CA, a server certificate and a client certificate, each
 * on a fresh P-256 key. MakeCertificate fills, extends and signs every certificate, and TIssuer
 * chooses between self-signing and signing by the CA. The write helpers put the CA and server
 * certificates and the server key out as PEM, and the client certificate, its key and the CA into
 * a password-protected PKCS#12 file in the current or the legacy form. Each OpenSSL failure
 * becomes a runtime_error through ThrowOpenSslError.
 */
#include "boxsim/Pki.hpp"

#include "boxsim/OpenSslHandles.hpp"

#include <fstream>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <utility>
#include <vector>

namespace boxsim {

namespace fs = std::filesystem;

TPkiFiles::TPkiFiles(const fs::path& folder)
    : CaCertificate(folder / "ca.pem"), ServerCertificate(folder / "server.pem"),
      ServerKey(folder / "server-key.pem"), ClientPfx(folder / "client.pfx") {}

namespace {

// Two years of 365 days: 2 * 365 * 86400 = 63,072,000 seconds after signing.
constexpr long ValiditySeconds = 2L * 365 * 24 * 60 * 60;
constexpr const char* PfxName = "MediData Box simulator client";

struct TIssuer {
    X509* Certificate; // null for a self-signed certificate
    EVP_PKEY* Key;
};

TKeyPtr MakeKey() {
    // EVP_PKEY_Q_keygen makes a fresh key pair on the P-256 curve in one call; a null result means
    // generation failed.
    TKeyPtr key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")};
    if (!key) {
        ThrowOpenSslError("generating an EC key");
    }
    return key;
}

void SetRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        ThrowOpenSslError("drawing a serial number");
    }
    bytes[0] &= 0x7f; // serial numbers must be positive
    const sslhandles::TBigNumPtr number{BN_bin2bn(bytes, sizeof bytes, nullptr)};
    // BN_to_ASN1_INTEGER writes straight into the serial the certificate already holds, so nothing
    // has to be set back afterwards.
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate))) {
        ThrowOpenSslError("setting the serial number");
    }
}

void SetSubject(X509* certificate, const std::string& commonName) {
    X509_NAME* name = X509_get_subject_name(certificate);
    // Entries are appended in call order, so the subject reads C, O, CN. Length -1 takes the
    // string up to its terminator, and loc -1 with set 0 appends each entry as a new RDN.
    const auto add = [name](const char* field, const std::string& value) {
        if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0)) {
            ThrowOpenSslError("naming the certificate subject");
        }
    };
    add("C", "CH");
    add("O", "MediData Box simulator");
    add("CN", commonName);
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // The context names the signer and the subject, so that "keyid" can copy the signer's subject
    // key identifier and "hash" can hash the subject's public key. No configuration database is
    // passed, so values are taken literally.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    TX509ExtensionPtr extension{X509V3_EXT_conf_nid(nullptr, &context, nid, value)};
    if (!extension || !X509_add_ext(certificate, extension.get(), -1)) {
        ThrowOpenSslError("adding a certificate extension");
    }
}

TX509Ptr MakeCertificate(const std::string& commonName, EVP_PKEY* key, const TIssuer& issuer,
                         const std::vector<std::pair<int, const char*>>& extensions) {
    TX509Ptr certificate{X509_new()};
    if (!certificate || !X509_set_version(certificate.get(), X509_VERSION_3)) {
        ThrowOpenSslError("creating a certificate");
    }
    SetRandomSerial(certificate.get());
    SetSubject(certificate.get(), commonName);
    // A self-signed certificate has no TIssuer certificate, so its issuer name becomes its own
    // subject.
    X509* signer = issuer.Certificate ? issuer.Certificate : certificate.get();
    if (!X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), ValiditySeconds) ||
        !X509_set_pubkey(certificate.get(), key)) {
        ThrowOpenSslError("filling in the certificate");
    }
    // Extensions are added only after the public key is set, because the subject key identifier
    // "hash" is computed from that key.
    for (const auto& [nid, value] : extensions) {
        AddExtension(certificate.get(), signer, nid, value);
    }
    // For the CA, issuer.Key is its own key; for the others it is the CA key, which has to match
    // the signer's certificate for the chain to verify.
    if (X509_sign(certificate.get(), issuer.Key, EVP_sha256()) == 0) {
        ThrowOpenSslError("signing the certificate");
    }
    return certificate;
}

// Key files are made readable by their owner only before the first key byte goes in.
TBioPtr OpenFile(const fs::path& path, bool holdsKey) {
    // The temporary stream creates or truncates the file and closes it at the end of the
    // statement. That lets the permissions be narrowed before BIO_new_file reopens the file for
    // writing.
    std::ofstream{path, std::ios::binary | std::ios::trunc};
    if (holdsKey) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
    TBioPtr file{BIO_new_file(path.c_str(), "wb")};
    if (!file) {
        ThrowOpenSslError("opening " + path.string());
    }
    return file;
}

void WriteCertificate(const fs::path& path, X509* certificate) {
    TBioPtr file = OpenFile(path, false);
    if (!PEM_write_bio_X509(file.get(), certificate)) {
        ThrowOpenSslError("writing " + path.string());
    }
}

void WriteKey(const fs::path& path, EVP_PKEY* key) {
    TBioPtr file = OpenFile(path, true);
    // No cipher and no passphrase are given, so the key is written unencrypted; the owner-only
    // file mode set by OpenFile is its only protection.
    if (!PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) {
        ThrowOpenSslError("writing " + path.string());
    }
}

// RC2 is only in OpenSSL 3's legacy provider; loading a provider by hand stops the default one from loading
// by itself, so both are held while the legacy PFX is encrypted.
struct TLegacyProviders {
    TLegacyProviders() : Legacy(Load("legacy")), Default(Load("default")) {}
    static TProviderPtr Load(const char* name) {
        TProviderPtr provider{OSSL_PROVIDER_load(nullptr, name)};
        if (!provider) {
            ThrowOpenSslError(std::string("loading the OpenSSL provider ") + name);
        }
        return provider;
    }
    TProviderPtr Legacy;
    TProviderPtr Default;
};

TPkcs12Ptr MakeCurrentPfx(const std::string& password, EVP_PKEY* key, X509* certificate,
                          STACK_OF(X509) * chain) {
    // Zeros let PKCS12_create pick its own default algorithms and iteration counts.
    return TPkcs12Ptr{PKCS12_create(password.c_str(), PfxName, key, certificate, chain, 0, 0, 0, 0, 0)};
}

// As `openssl pkcs12 -export -legacy` writes it. PKCS12_create cannot choose the MAC digest, so the MAC is
// left out there and added afterwards.
TPkcs12Ptr MakeLegacyPfx(const std::string& password, EVP_PKEY* key, X509* certificate,
                         STACK_OF(X509) * chain) {
    // Lives until the function returns, so both providers stay loaded across PKCS12_create and
    // PKCS12_set_mac.
    const TLegacyProviders providers;
    // 3DES protects the key bag and 40-bit RC2 the certificates; a MAC iteration count of -1
    // leaves the MAC out.
    TPkcs12Ptr pfx{PKCS12_create(password.c_str(), PfxName, key, certificate, chain,
                                 NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                                 PKCS12_DEFAULT_ITER, -1, 0)};
    // A failed MAC makes the function return null, and WritePfx reports that as an error; a null
    // result from PKCS12_create passes through the same way.
    if (pfx &&
        !PKCS12_set_mac(pfx.get(), password.c_str(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, EVP_sha1())) {
        return nullptr;
    }
    return pfx;
}

void WritePfx(const fs::path& path, X509* certificate, EVP_PKEY* key, X509* ca, const std::string& password,
              TPfxForm form) {
    // The chain holds only the CA, so the PFX carries it next to the client certificate; freeing
    // the stack leaves the CA certificate to its owner in WritePki.
    TCertStackPtr chain{sk_X509_new_null()};
    if (!chain || !sk_X509_push(chain.get(), ca)) {
        ThrowOpenSslError("building the client chain");
    }
    const TPkcs12Ptr pfx = form == TPfxForm::Legacy ? MakeLegacyPfx(password, key, certificate, chain.get())
                                                    : MakeCurrentPfx(password, key, certificate, chain.get());
    // Opened as a key file, readable by its owner only, because the PFX holds the client's private
    // key.
    TBioPtr file = OpenFile(path, true);
    if (!pfx || i2d_PKCS12_bio(file.get(), pfx.get()) != 1) {
        ThrowOpenSslError("writing " + path.string());
    }
}

} // namespace

void WritePki(const fs::path& folder, const std::string& clientPassword, TPfxForm pfxForm) {
    fs::create_directories(folder);
    // Nothing is written until all three certificates exist, so a failure while generating leaves
    // any files already in the folder untouched.
    const TPkiFiles files{folder};

    const TKeyPtr caKey = MakeKey();
    // The CA signs itself, with a null issuer certificate and its own key. Its subject key
    // identifier is what the other certificates' authority key identifier "keyid" copies.
    const TX509Ptr ca = MakeCertificate("MediData Box simulator CA", caKey.get(), {nullptr, caKey.get()},
                                        {{NID_basic_constraints, "critical,CA:TRUE"},
                                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                         {NID_subject_key_identifier, "hash"}});
    const TIssuer issuer{ca.get(), caKey.get()};

    const TKeyPtr serverKey = MakeKey();
    const TX509Ptr server = MakeCertificate("localhost", serverKey.get(), issuer,
                                            {{NID_basic_constraints, "critical,CA:FALSE"},
                                             {NID_key_usage, "critical,digitalSignature"},
                                             {NID_ext_key_usage, "serverAuth"},
                                             {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                             {NID_authority_key_identifier, "keyid"}});

    const TKeyPtr clientKey = MakeKey();
    const TX509Ptr client = MakeCertificate("MediData Box simulator client", clientKey.get(), issuer,
                                            {{NID_basic_constraints, "critical,CA:FALSE"},
                                             {NID_key_usage, "critical,digitalSignature"},
                                             {NID_ext_key_usage, "clientAuth"},
                                             {NID_authority_key_identifier, "keyid"}});

    // Certificates are written first, then the server key, then the PFX; a throw part-way leaves
    // the earlier files in place.
    WriteCertificate(files.CaCertificate, ca.get());
    WriteCertificate(files.ServerCertificate, server.get());
    WriteKey(files.ServerKey, serverKey.get());
    WritePfx(files.ClientPfx, client.get(), clientKey.get(), ca.get(), clientPassword, pfxForm);
}

} // namespace boxsim
