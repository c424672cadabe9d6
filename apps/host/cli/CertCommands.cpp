/*
 * Registers `cert` with import and trust. import reads a PKCS#12 file and, with --password-stdin,
 * a password, passes them to ImportClientCertificate, and prints the release and any password that
 * were stored. trust splits a PEM file into certificates and appends those not already present to
 * the trusted bundle in the data store. Both read their file through ReadCertificateFile before
 * opening a session, so an oversized or empty file fails before the database is touched.
 */
#include "ClientCertificate.hpp"
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "host/core/Exception.hpp"
#include "host/net/TrustStore.hpp"
#include "host/platform/FileAccess.hpp"

#include <iostream>
#include <optional>

namespace hostapp {

namespace {

// Release stays empty when --release is not given and is passed on to ImportClientCertificate as
// it is.
struct TCertArguments {
    std::string File;
    std::optional<std::int64_t> Release;
    bool PasswordFromStandardInput = false;
};

// A PFX or PEM file is a few kilobytes; a larger one is no certificate file.
constexpr std::uint64_t MaxCertificateFileBytes = 1024 * 1024;

// Symbolic links are followed, and a file over 1 MiB (1,048,576 bytes) is refused by
// ReadRegularFile; an empty file is refused here, with its path in the message.
host::TBytes ReadCertificateFile(const std::string& path) {
    host::TBytes bytes = host::platform::ReadRegularFile(path, MaxCertificateFileBytes,
                                                         host::platform::TLinks::Follow, "certificate file")
                             .Bytes;
    if (bytes.empty()) {
        throw host::Exception("The certificate file " + path + " is empty");
    }
    return bytes;
}

void ImportCertificate(const THostOptions& options, const TCertArguments& arguments) {
    TCertificateImport certificate;
    certificate.Pfx = ReadCertificateFile(arguments.File);
    // Without --password-stdin no password is passed at all, rather than an empty one.
    certificate.Password = arguments.PasswordFromStandardInput
                               ? std::optional(ReadSecretLine(std::cin, "the certificate password"))
                               : std::nullopt;
    certificate.Release = arguments.Release;
    certificate.Source = "file " + arguments.File;
    certificate.PasswordOrigin = "given on standard input";
    certificate.PasswordHint = "--password-stdin";
    THostSession session(options);
    const TCertificateStored stored = ImportClientCertificate(session, certificate);
    // The byte count is that of the file as read; the password part is printed only when the
    // stored result carries a password.
    std::cout << "certificate stored (" << certificate.Pfx.size() << " bytes), " << CertReleaseKey << '='
              << stored.Release;
    if (stored.Password) {
        std::cout << ", " << CertPasswordKey << '=' << *stored.Password;
    }
    std::cout << std::endl;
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
        // Starts from the stored bundle when one exists, otherwise from an empty string.
        if (store->Exists(host::TrustedCertificatesGUID, "")) {
            host::TDataStreamWrapper stored(store->Get(host::TrustedCertificatesGUID, "")->GetContent());
            bundle = host::StringOf(host::StreamToRawByteString(stored));
        }
        for (const auto& certificate : added) {
            // A certificate already in the bundle as text is not appended again, so running trust
            // twice with the same file leaves the bundle as it was, though each certificate is
            // still reported as trusted.
            if (bundle.find(certificate) == std::string::npos) {
                bundle += certificate;
            }
            std::cout << "trusted: " << host::DescribeCertificate(certificate) << '\n';
        }
        // The whole bundle is written back on every run, even when nothing was added.
        store->Put(host::TrustedCertificatesGUID, "", host::BytesOf(bundle));
        std::cout.flush();
    });
}

} // namespace

void AddCertCommands(CLI::App& app, const THostOptions& options) {
    auto* cert = app.add_subcommand("cert", "the module's client certificate and the CAs the host trusts");
    // Exactly one of trust or import must follow `cert`.
    cert->require_subcommand(1);
    AddTrustCommand(*cert, options);

    auto* importCommand = cert->add_subcommand("import", "store a PFX file as the client certificate");
    // Shared so that the parsed values outlive this function for the callback.
    auto arguments = std::make_shared<TCertArguments>();
    importCommand->add_option("FILE", arguments->File, "PKCS#12 file with certificate and key")->required();
    importCommand->add_option("--release", arguments->Release,
                              "release number to record (default: stored release + 1)");
    importCommand->add_flag("--password-stdin", arguments->PasswordFromStandardInput,
                            "read the file's password from standard input and store it as CertPassword");
    importCommand->callback([&options, arguments] { ImportCertificate(options, *arguments); });
}

} // namespace hostapp
