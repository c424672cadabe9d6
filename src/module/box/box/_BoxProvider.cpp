#include "box/_BoxProvider.hpp"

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

const bool Registered = RegisterProviderClass(mdmMediDataBox, TMediDataBoxProviderComInstance::ClassInfo);

} // namespace

TMediDataBoxProviderComInstance::TMediDataBoxProviderComInstance(host::TNxCommunicationProviderItem& AOwner)
    : host::TCustomCommunicationProviderComInstance(AOwner),
      FPartnerList(std::make_unique<TMediDataPartnerList>()), FLastConnectTime(host::MinDateTime()) {}

TMediDataBoxProviderComInstance::~TMediDataBoxProviderComInstance() = default;

bool TMediDataBoxProviderComInstance::SnapshotIsCurrent() const {
    return dmMediPortMain->GetMediDataBaseURL() == FBaseURL &&
           dmMediPortMain->GetMediDataUsername() == FUsername &&
           dmMediPortMain->GetMediDataPassword() == FPassword &&
           dmMediPortMain->GetMediDataClientID() == FLoadedClientID &&
           dmMediPortMain->GetMediDataCertRelease() == FLoadedCertRelease &&
           host::DateOf(FLastConnectTime) == host::Today();
}

void TMediDataBoxProviderComInstance::TakeSnapshot() {
    FLoadedClientID = dmMediPortMain->GetMediDataClientID();
    FBaseURL = dmMediPortMain->GetMediDataBaseURL();
    FUsername = dmMediPortMain->GetMediDataUsername();
    FPassword = dmMediPortMain->GetMediDataPassword();
    FLoadedCertRelease = dmMediPortMain->GetMediDataCertRelease();
}

void TMediDataBoxProviderComInstance::ConnectBox() {
    if (FConnected && !SnapshotIsCurrent()) {
        FConnected = false;
    }
    if (FConnected) {
        return;
    }
    TakeSnapshot();
    if (FBaseURL.empty()) {
        return;
    }
    // Connected only once the directory loaded whole: after a failed load the next operation loads again,
    // while the last complete directory still serves the receiver check.
    LoadMediDataPartnerData();
    FLastConnectTime = host::Today();
    FConnected = true;
}

void TMediDataBoxProviderComInstance::LoadParticipantDirectory() {
    FConnected = false;
    ConnectBox();
    if (FBaseURL.empty()) {
        throw EMediPortException("No MediData Box is configured: the setting BaseURL is empty");
    }
}

std::unique_ptr<TMediDataHTTP> TMediDataBoxProviderComInstance::CreateMediDataHTTP() const {
    return CreateMediDataSession({FBaseURL, FUsername, FPassword, FLoadedClientID});
}

} // namespace medidata
