/*
 * Stores a client certificate for the module and reads it back. ImportClientCertificate checks
 * that the PKCS#12 opens with its password, using the module's published CertRelease and
 * CertPassword settings, and then writes bytes, release and password in one database transaction.
 * ReadStoredClientCertificate returns the stored bytes together with the CertPassword the module
 * would use to open them.
 */
#include "ClientCertificate.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/net/Pkcs12.hpp"
#include "host/plugin/PublishedProperty.hpp"

namespace hostapp {

namespace {

// The returned reference points into the module, and the caller uses it after this returns; a
// missing setting raises instead of returning nothing.
const host::TPublishedProperty& PublishedSetting(host::TPluginBaseDataModule& module, const char* key) {
    if (const auto* property = module.FindPublishedProperty(key)) {
        return *property;
    }
    throw host::Exception(std::string("The module publishes no setting ") + key);
}

// Given password and stored setting fail in different ways: for a given one the message names
// where it came from, for the stored setting it tells how to give one.
std::string WrongPasswordMessage(const TCertificateImport& certificate) {
    if (certificate.Password) {
        return "The password " + certificate.PasswordOrigin + " does not open the certificate " +
               certificate.Source;
    }
    return "The setting CertPassword does not open the certificate " + certificate.Source +
           "; give the certificate's password with " + certificate.PasswordHint;
}

// Refuses a certificate the module could not open with the password before it replaces a working one.
void CheckOpens(const TCertificateImport& certificate, const std::string& password) {
    // Each status the switch names either returns or raises.
    switch (host::OpenPkcs12(certificate.Pfx, password).Status) {
    case host::TPkcs12Status::Opened:
        return;
    case host::TPkcs12Status::Damaged:
        throw host::Exception("The certificate " + certificate.Source +
                              " is damaged or is no PKCS#12 (.pfx) file");
    case host::TPkcs12Status::WrongPassword:
        throw host::Exception(WrongPasswordMessage(certificate));
    case host::TPkcs12Status::WithoutKeyPair:
        throw host::Exception("The certificate " + certificate.Source +
                              " holds no certificate with its private key");
    }
}

} // namespace

TCertificateStored ImportClientCertificate(THostSession& session, const TCertificateImport& certificate) {
    // Empty bytes are refused before any setting is looked up.
    if (certificate.Pfx.empty()) {
        throw host::Exception("The certificate " + certificate.Source + " is empty");
    }
    host::TPluginBaseDataModule& module = session.DataModule();
    const auto& release = PublishedSetting(module, CertReleaseKey);
    const auto& password = PublishedSetting(module, CertPasswordKey);
    // Without a given password the certificate must open with the CertPassword already stored.
    CheckOpens(certificate, certificate.Password.value_or(password.Get().AsString()));
    // Without a given release the stored one is raised by one: a stored 3 records 4.
    const std::int64_t next = certificate.Release.value_or(release.Get().AsInt64() + 1);
    // The release value is parsed before the transaction begins, so the transaction only writes.
    const host::TVariant releaseValue = host::ParsePropertyValue(release, std::to_string(next));
    // Data store entry, release and password are written in one transaction, so either all of them
    // change or none does.
    session.Host().GetDatabase()->InTransaction([&] {
        session.Host().GetDataStore()->Put(ClientCertificateGUID, "", certificate.Pfx);
        release.Set(releaseValue);
        if (certificate.Password) {
            password.Set(host::ParsePropertyValue(password, *certificate.Password));
        }
    });
    // The values are read back from the settings after they were set, so the caller sees them as
    // the settings format them.
    TCertificateStored stored{host::FormatPropertyValue(release), std::nullopt};
    if (certificate.Password) {
        stored.Password = host::FormatPropertyValue(password);
    }
    return stored;
}

std::optional<TStoredClientCertificate> ReadStoredClientCertificate(THostSession& session) {
    const auto store = session.Host().GetDataStore();
    if (!store->Exists(ClientCertificateGUID, "")) {
        return std::nullopt;
    }
    host::TDataStreamWrapper stored(store->Get(ClientCertificateGUID, "")->GetContent());
    // When the module publishes no CertPassword, the bytes come back with an empty password.
    const auto* password = session.DataModule().FindPublishedProperty(CertPasswordKey);
    return TStoredClientCertificate{host::StreamToRawByteString(stored),
                                    password ? password->Get().AsString() : std::string()};
}

} // namespace hostapp
