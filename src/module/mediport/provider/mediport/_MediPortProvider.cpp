/*
 * Registers the MediPort mode's provider instance class with the host and manages the log-on of
 * its COM mailbox. The registration at static initialisation ties mdmMediPort to ClassInfo, whose
 * factory builds a TMediPortProviderComInstance. Each instance owns one mailbox wrapper.
 * ConnectMailBox remembers the sender EAN, the effective certificate EAN, the day and the thread
 * of its log-on, and logs on again when any of them changes. DisconnectMailBox logs off only what
 * this instance logged on, and always releases the COM object.
 */
#include "mediport/_MediPortProvider.hpp"

#include "host/platform/Platform.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_ProviderClasses.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

namespace {

std::unique_ptr<host::TCustomCommunicationProviderComInstance>
CreateInstance(host::TNxCommunicationProviderItem& AOwner) {
    return std::make_unique<TMediPortProviderComInstance>(AOwner);
}

// How the practice's software names itself to the MediPort client.
constexpr const char* ApplicationName = "Lumora therapy";

} // namespace

TFixedCOMMailbox::~TFixedCOMMailbox() = default;

const host::TProviderInstanceClass TMediPortProviderComInstance::ClassInfo{"TMediPortProviderComInstance",
                                                                           &CreateInstance};

namespace {

// Initialising this constant runs the registration during static initialisation, before any
// provider instance can be requested.
const bool Registered = RegisterProviderClass(mdmMediPort, TMediPortProviderComInstance::ClassInfo);

} // namespace

TMediPortProviderComInstance::TMediPortProviderComInstance(host::TNxCommunicationProviderItem& AOwner)
    : host::TCustomCommunicationProviderComInstance(AOwner), FMailbox(std::make_unique<TFixedCOMMailbox>()) {}

// No exception may leave the destructor. If logging off fails, the object is still released so the
// wrapper holds nothing afterwards.
TMediPortProviderComInstance::~TMediPortProviderComInstance() {
    try {
        DisconnectMailBox();
    } catch (...) {
        // A log-off the MediPort client refuses while the host drops the provider has nobody left to report
        // to; the object is released all the same.
        FMailbox->Disconnect();
    }
}

void TMediPortProviderComInstance::ConnectMailBox() {
    const std::string senderEAN = dmMediPortMain->GetSenderEan();
    const std::string certificateEAN = dmMediPortMain->GetCertificateEan();
    // An empty certificate EAN falls back to the sender EAN: sender "A" with certificate "" logs
    // on with "A" for both.
    const std::string effectiveCertificateEAN = certificateEAN.empty() ? senderEAN : certificateEAN;

    if (FMailbox->IsConnected()) {
        // FLastConnectTime is stored as Today(), so only the calendar day is compared. The first
        // call after midnight reconnects.
        const bool renew = FConnectedSenderEAN != senderEAN ||
                           effectiveCertificateEAN != FConnectedCertificateEan ||
                           host::DateOf(host::Now()) != host::DateOf(FLastConnectTime) ||
                           host::platform::CurrentThreadId() != FConnectedThreadID;
        if (renew) {
            DisconnectMailBox();
            FMailboxConnected = false;
        }
    }
    if (FMailbox->IsConnected()) {
        return;
    }
    // The empty-sender check comes before validation, so a missing EAN gives its own message
    // instead of a format problem.
    if (senderEAN.empty()) {
        throw EMediPortException(
            "Die SenderEAN fehlt! Konfigurieren Sie bitte die EAN-Nummer in den MediPort-Einstellungen.");
    }
    CheckStoredSetting(KeySenderEan, GlnProblem(senderEAN));
    CheckStoredSetting(KeyCertificateEan, GlnProblem(certificateEAN));
    FMailbox->Connect1(ApplicationName, senderEAN, effectiveCertificateEAN,
                       dmMediPortMain->GetMediPortTestMode() ? host::com::ComTrue : host::com::ComFalse,
                       FDefaultTimeOut);
    // The bookkeeping is written only after Connect1 returns. A failed log-on leaves
    // FMailboxConnected false, so no log-off is attempted for it.
    FConnectedSenderEAN = senderEAN;
    FConnectedCertificateEan = effectiveCertificateEAN;
    FLastConnectTime = host::Today();
    FMailboxConnected = true;
    FConnectedThreadID = host::platform::CurrentThreadId();
}

void TMediPortProviderComInstance::DisconnectMailBox() {
    if (FMailboxConnected) {
        FMailbox->Disconnect1();
        FMailboxConnected = false;
    }
    // The object is released even when this instance never logged on, so the next use starts with
    // a new mailbox.
    FMailbox->Disconnect();
    FConnectedThreadID = 0;
}

} // namespace medidata
