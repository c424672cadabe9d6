/*
 * Registers the Box provider class, builds its instance and keeps the connection snapshot current.
 * TakeSnapshot copies five settings from the main module in one ReadTogether call, and
 * SnapshotIsCurrent compares them and the connect day. ConnectBox reconnects when the snapshot is
 * stale, then brings the directory up to date unless it is already current.
 * LoadParticipantDirectory forces a reload instead. Sessions use the retrieval's shared context
 * when one is set, else the snapshot's settings.
 */
#include "box/_BoxProvider.hpp"

#include "box/_DirectoryLoadRetry.hpp"
#include "host/util/Digest.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_ProviderClasses.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

namespace {

std::unique_ptr<host::TCustomCommunicationProviderComInstance>
CreateInstance(host::TNxCommunicationProviderItem& AOwner) {
    return std::make_unique<TMediDataBoxProviderComInstance>(AOwner);
}

} // namespace

const host::TProviderInstanceClass TMediDataBoxProviderComInstance::ClassInfo{
    "TMediDataBoxProviderComInstance", &CreateInstance};

namespace {

// A namespace-scope constant, so the registration call runs during static initialisation; the
// value itself is never read.
const bool Registered = RegisterProviderClass(mdmMediDataBox, TMediDataBoxProviderComInstance::ClassInfo);

} // namespace

TMediDataBoxProviderComInstance::TMediDataBoxProviderComInstance(host::TNxCommunicationProviderItem& AOwner)
    : host::TCustomCommunicationProviderComInstance(AOwner),
      FPartnerList(std::make_unique<TMediDataPartnerList>()), FLastConnectTime(host::MinDateTime()) {}

TMediDataBoxProviderComInstance::~TMediDataBoxProviderComInstance() = default;

bool TMediDataBoxProviderComInstance::SnapshotIsCurrent() const {
    bool current = false;
    dmMediPortMain->ReadTogether([&] {
        current = dmMediPortMain->GetMediDataBaseURL() == FBaseURL &&
                  dmMediPortMain->GetMediDataUsername() == FUsername &&
                  dmMediPortMain->GetMediDataPassword() == FPassword &&
                  dmMediPortMain->GetMediDataClientID() == FLoadedClientID &&
                  dmMediPortMain->GetMediDataCertRelease() == FLoadedCertRelease;
    });
    // A snapshot taken on an earlier day is stale even with unchanged settings, since Reconnect
    // stores Today() in FLastConnectTime.
    return current && host::DateOf(FLastConnectTime) == host::Today();
}

void TMediDataBoxProviderComInstance::TakeSnapshot() {
    dmMediPortMain->ReadTogether([&] {
        FLoadedClientID = dmMediPortMain->GetMediDataClientID();
        FBaseURL = dmMediPortMain->GetMediDataBaseURL();
        FUsername = dmMediPortMain->GetMediDataUsername();
        FPassword = dmMediPortMain->GetMediDataPassword();
        FLoadedCertRelease = dmMediPortMain->GetMediDataCertRelease();
    });
}

std::string TMediDataBoxProviderComInstance::SnapshotFingerprint() const {
    // The NUL separator keeps field boundaries: URL "ab" with user "c" and URL "a" with user "bc"
    // hash differently.
    const char separator = '\0';
    return host::Sha256Hex(FBaseURL + separator + FUsername + separator + FPassword + separator +
                           FLoadedClientID + separator + std::to_string(FLoadedCertRelease));
}

bool TMediDataBoxProviderComInstance::Reconnect() {
    // Cleared before the snapshot, so an empty base URL leaves the instance unconnected but
    // holding the new settings.
    FConnected = false;
    TakeSnapshot();
    if (FBaseURL.empty()) {
        return false;
    }
    FLastConnectTime = host::Today();
    FConnected = true;
    // A new snapshot needs its own directory, so ConnectBox then calls BringDirectoryUpToDate.
    FDirectoryCurrent = false;
    return true;
}

void TMediDataBoxProviderComInstance::DirectoryInPlace() {
    FDirectoryCurrent = true;
    FReceiversUnchecked = false;
}

void TMediDataBoxProviderComInstance::ConnectBox() {
    if (FConnected && !SnapshotIsCurrent()) {
        FConnected = false;
    }
    if (!FConnected && !Reconnect()) {
        return;
    }
    if (!FDirectoryCurrent) {
        BringDirectoryUpToDate();
    }
}

void TMediDataBoxProviderComInstance::LoadParticipantDirectory() {
    if (!Reconnect()) {
        throw EMediPortException("No MediData Box is configured: the setting BaseURL is empty");
    }
    LoadMediDataPartnerData();
    // Reached only when the load did not throw; a failed load leaves the retry state and
    // FDirectoryCurrent as they were.
    ClearDirectoryLoadRetry(*dmMediPortMain->GetMainInterface()->GetDataStore());
    DirectoryInPlace();
}

TBoxSessionContext TMediDataBoxProviderComInstance::SessionContext() const {
    return dmMediPortMain->BoxSessionContext(FBaseURL, FUsername, FPassword, FLoadedClientID);
}

std::unique_ptr<TMediDataHTTP> TMediDataBoxProviderComInstance::CreateMediDataHTTP() const {
    return CreateMediDataSession(FRetrievalContext ? *FRetrievalContext : SessionContext());
}

} // namespace medidata
