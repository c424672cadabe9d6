/*
 * Manages the client certificate and the trusted CAs. `cert import` reads a PKCS#12 file and, if
 * given, its password from standard input. It checks the file opens before anything is stored,
 * then writes certificate, release and password in one database transaction. `cert trust` splits a
 * PEM file into certificates and adds each one that is new to the host's stored trust bundle.
 */
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "host/core/Exception.hpp"
#include "host/net/Pkcs12.hpp"
#include "host/net/TrustStore.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/plugin/PublishedProperty.hpp"

#include <iostream>
#include <optional>

namespace hostapp {

namespace {

// Where the module looks for its client certificate.
constexpr const char* CertificateGUID = "{A0C69CD0-6513-42FC-8967-251A44BE8040}";
// Names of the module's published settings that this file reads and writes.
constexpr const char* CertReleaseKey = "CertRelease";
constexpr const char* CertPasswordKey = "CertPassword";

// Parsed options of `cert import`; Release stays empty unless --release is given.
struct TCertArguments {
    std::string File;
    std::optional<std::int64_t> Release;
    bool PasswordFromStandardInput = false;
};

// A PFX or PEM file is a few kilobytes; a larger one is no certificate file.
constexpr std::uint64_t MaxCertificateFileBytes = 1024 * 1024;

// The read follows symbolic links and is bounded by MaxCertificateFileBytes, so an oversized file
// is refused before it is loaded; an empty file is refused here.
host::TBytes ReadCertificateFile(const std::string& path) {
    host::TBytes bytes = host::platform::ReadRegularFile(path, MaxCertificateFileBytes,
                                                         host::platform::TLinks::Follow, "certificate file")
                             .Bytes;
    if (bytes.empty()) {
        throw host::Exception("The certificate file " + path + " is empty");
    }
    return bytes;
}

// Throws when the loaded module does not publish the setting, so import stops before it stores
// anything.
const host::TPublishedProperty& PublishedSetting(host::TPluginBaseDataModule& module, const char* key) {
    if (const auto* property = module.FindPublishedProperty(key)) {
        return *property;
    }
    throw host::Exception(std::string("The module publishes no setting ") + key);
}

// The hint about --password-stdin appears only when the stored CertPassword was the one tried.
std::string WrongPasswordMessage(const std::string& path, bool passwordGiven) {
    if (passwordGiven) {
        return "The password given on standard input does not open the certificate file " + path;
    }
    return "The setting CertPassword does not open the certificate file " + path +
           "; give the file's password with --password-stdin";
}

// Refuses a file the module could not open with the password before it replaces a working certificate.
void CheckOpens(const host::TBytes& bytes, const std::string& path, const std::string& password,
                bool passwordGiven) {
    // Each status of the open attempt turns into its own message. Only Opened lets the import go
    // on.
    switch (host::OpenPkcs12(bytes, password).Status) {
    case host::TPkcs12Status::Opened:
        return;
    case host::TPkcs12Status::Damaged:
        throw host::Exception("The certificate file " + path + " is damaged or is no PKCS#12 (.pfx) file");
    case host::TPkcs12Status::WrongPassword:
        throw host::Exception(WrongPasswordMessage(path, passwordGiven));
    case host::TPkcs12Status::WithoutKeyPair:
        throw host::Exception("The certificate file " + path + " holds no certificate with its private key");
    }
}

// Certificate, release and password change together, or not at all.
void StoreCertificate(THostSession& session, const host::TBytes& bytes, const host::TVariant& release,
                      const std::optional<std::string>& password) {
    host::TPluginBaseDataModule& module = session.DataModule();
    // All of these writes happen inside one transaction, so a failure in any of them leaves the
    // old certificate, release and password in place.
    session.Host().GetDatabase()->InTransaction([&] {
        session.Host().GetDataStore()->Put(CertificateGUID, "", bytes);
        PublishedSetting(module, CertReleaseKey).Set(release);
        // Without --password-stdin, the stored CertPassword stays as it is; CheckOpens has already
        // shown that it opens the new file.
        if (password) {
            const auto& setting = PublishedSetting(module, CertPasswordKey);
            setting.Set(host::ParsePropertyValue(setting, *password));
        }
    });
}

// The file and the password are read before the session opens, so a missing file or password fails
// before the database and module are touched.
void ImportCertificate(const THostOptions& options, const TCertArguments& arguments) {
    const host::TBytes bytes = ReadCertificateFile(arguments.File);
    const std::optional<std::string> givenPassword =
        arguments.PasswordFromStandardInput
            ? std::optional(ReadSecretLine(std::cin, "the certificate password"))
            : std::nullopt;
    THostSession session(options);
    const auto& release = PublishedSetting(session.DataModule(), CertReleaseKey);
    const auto& password = PublishedSetting(session.DataModule(), CertPasswordKey);
    // The open check uses the given password, or else the stored CertPassword, the one the module
    // would use.
    CheckOpens(bytes, arguments.File, givenPassword.value_or(password.Get().AsString()),
               givenPassword.has_value());
    // With no --release, a stored release of 3 records 4.
    const std::int64_t next = arguments.Release.value_or(release.Get().AsInt64() + 1);
    // The release goes through ParsePropertyValue as text so it gets the setting's own type.
    StoreCertificate(session, bytes, host::ParsePropertyValue(release, std::to_string(next)), givenPassword);
    std::cout << "certificate stored (" << bytes.size() << " bytes), " << CertReleaseKey << '='
              << host::FormatPropertyValue(release);
    if (givenPassword) {
        std::cout << ", " << CertPasswordKey << '=' << host::FormatPropertyValue(password);
    }
    std::cout << std::endl;
}

void AddTrustCommand(CLI::App& cert, const THostOptions& options) {
    auto* trust =
        cert.add_subcommand("trust", "trust the CA certificates of a PEM file (a Box with a private CA)");
    // The string sits behind a shared_ptr that the callback holds, because it must outlive this
    // function until parse runs the callback.
    auto file = std::make_shared<std::string>();
    trust->add_option("FILE", *file, "PEM file with one or more CA certificates")->required();
    trust->callback([&options, file] {
        const host::TBytes bytes = ReadCertificateFile(*file);
        const auto added = host::SplitPemCertificates(host::StringOf(bytes));
        THostSession session(options);
        auto store = session.Host().GetDataStore();
        std::string bundle;
        // The stored bundle is read only if it exists, so the first trust starts from an empty
        // bundle.
        if (store->Exists(host::TrustedCertificatesGUID, "")) {
            host::TDataStreamWrapper stored(store->Get(host::TrustedCertificatesGUID, "")->GetContent());
            bundle = host::StringOf(host::StreamToRawByteString(stored));
        }
        for (const auto& certificate : added) {
            // A certificate already in the bundle, found as a substring, is not appended again,
            // but it is still reported as trusted.
            if (bundle.find(certificate) == std::string::npos) {
                bundle += certificate;
            }
            std::cout << "trusted: " << host::DescribeCertificate(certificate) << '\n';
        }
        // The whole bundle is written back every time, even when nothing was added.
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
    // The argument struct is shared with the callback so the bound fields live until parse runs
    // it; options is captured by reference and must outlive parse.
    auto arguments = std::make_shared<TCertArguments>();
    importCommand->add_option("FILE", arguments->File, "PKCS#12 file with certificate and key")->required();
    importCommand->add_option("--release", arguments->Release,
                              "release number to record (default: stored release + 1)");
    importCommand->add_flag("--password-stdin", arguments->PasswordFromStandardInput,
                            "read the file's password from standard input and store it as CertPassword");
    importCommand->callback([&options, arguments] { ImportCertificate(options, *arguments); });
}

} // namespace hostapp
