#include "Commands.hpp"
#include "host/core/Exception.hpp"
#include "host/net/TrustStore.hpp"
#include "host/plugin/PublishedProperty.hpp"
#include "host/util/FileUtils.hpp"

#include <iostream>
#include <openssl/pkcs12.h>
#include <optional>

namespace hostapp {

namespace {

// Where the module looks for its client certificate.
constexpr const char* CertificateGUID = "{A0C69CD0-6513-42FC-8967-251A44BE8040}";
constexpr const char* CertReleaseKey = "CertRelease";

struct TCertArguments {
    std::string File;
    std::optional<std::int64_t> Release;
};

host::TBytes ReadCertificateFile(const std::string& path) {
    host::TBytes bytes = host::ReadFileBytes(path, "the certificate file");
    if (bytes.empty()) {
        throw host::Exception("The certificate file " + path + " is empty");
    }
    return bytes;
}

// Refuses what is plainly no PKCS#12 file before it replaces a working certificate. The password is checked
// only when the module opens the file.
void CheckIsPkcs12(const host::TBytes& bytes, const std::string& path) {
    const unsigned char* cursor = bytes.data();
    PKCS12* parsed = d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()));
    if (parsed == nullptr) {
        throw host::Exception("The file " + path + " is not a PKCS#12 (.pfx) certificate file");
    }
    PKCS12_free(parsed);
}

void AddTrustCommand(CLI::App& cert, const THostOptions& options) {
    auto* trust =
        cert.add_subcommand("trust", "trust the CA certificates of a PEM file (a Box with a private CA)");
    auto file = std::make_shared<std::string>();
    trust->add_option("FILE", *file, "PEM file with one or more CA certificates")->required();
    trust->callback([&options, file] {
        const host::TBytes bytes = ReadCertificateFile(*file);
        const auto added = host::SplitPemCertificates(host::StringOf(bytes));
        THostSession session(options);
        auto store = session.Host().GetDataStore();
        std::string bundle;
        if (store->Exists(host::TrustedCertificatesGUID, "")) {
            host::TDataStreamWrapper stored(store->Get(host::TrustedCertificatesGUID, "")->GetContent());
            bundle = host::StringOf(host::StreamToRawByteString(stored));
        }
        for (const auto& certificate : added) {
            if (bundle.find(certificate) == std::string::npos) {
                bundle += certificate;
            }
            std::cout << "trusted: " << host::DescribeCertificate(certificate) << '\n';
        }
        store->Put(host::TrustedCertificatesGUID, "", host::BytesOf(bundle));
        std::cout.flush();
    });
}

} // namespace

void AddCertCommands(CLI::App& app, const THostOptions& options) {
    auto* cert = app.add_subcommand("cert", "the module's client certificate and the CAs the host trusts");
    cert->require_subcommand(1);
    AddTrustCommand(*cert, options);

    auto* importCommand = cert->add_subcommand("import", "store a PFX file as the client certificate");
    auto arguments = std::make_shared<TCertArguments>();
    importCommand->add_option("FILE", arguments->File, "PKCS#12 file with certificate and key")->required();
    importCommand->add_option("--release", arguments->Release,
                              "release number to record (default: stored release + 1)");
    importCommand->callback([&options, arguments] {
        const host::TBytes bytes = ReadCertificateFile(arguments->File);
        CheckIsPkcs12(bytes, arguments->File);

        THostSession session(options);
        const auto* release = session.DataModule().FindPublishedProperty(CertReleaseKey);
        if (release == nullptr) {
            throw host::Exception("The module publishes no certificate release setting");
        }
        const std::int64_t next = arguments->Release.value_or(release->Get().AsInt64() + 1);
        const host::TVariant checked = host::ParsePropertyValue(*release, std::to_string(next));
        session.Host().GetDataStore()->Put(CertificateGUID, "", bytes);
        release->Set(checked);
        std::cout << "certificate stored (" << bytes.size() << " bytes), " << CertReleaseKey << '='
                  << host::FormatPropertyValue(*release) << std::endl;
    });
}

} // namespace hostapp
