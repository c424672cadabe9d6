/*
 * Registers the data module class while the library initialises and builds the one
 * TdmMediPortMain, whose constructor builds its components, publishes its settings, then sets the
 * module-wide dmMediPortMain and configures the provider item for the stored MediData mode. A
 * guard clears that reference again if reading the mode or configuring the item throws. Settings
 * reads that must agree are run in one database snapshot when the host offers a database. The
 * stored client certificate is copied out of the host's data store on request.
 */
#include "module/_dmMediPortMain.hpp"

#include "host/datastore/DataStore.hpp"
#include "module/_PluginModuleRegistration.hpp"
#include "module/_ProviderClasses.hpp"

namespace medidata {

TdmMediPortMain* dmMediPortMain = nullptr;

namespace {

// Chunk size for copying the certificate: 1048576 bytes, that is 1 MiB.
constexpr std::size_t CertificateCopyBufferSize = 1048576;
// 3600000 ms is one hour for MediPort; 300000 ms is five minutes for the Box.
constexpr std::int64_t MediPortRetrievalIntervalMs = 3600000;
constexpr std::int64_t MediDataBoxRetrievalIntervalMs = 300000;

// Stored in ClassInfo as the factory through which the data module is created.
std::unique_ptr<host::TPluginBaseDataModule> CreateDataModule(host::TComponent* AOwner) {
    return std::make_unique<TdmMediPortMain>(AOwner);
}

// Registered while the library initialises, before the host can call the entry point.
const bool Registered = [] {
    host::TClientPluginBase::RegisterPluginDataModule(TdmMediPortMain::ClassInfo,
                                                      PluginDataModuleClassList());
    return true;
}();

// Clears the module-wide reference again when construction fails after it was set, so that nothing can reach
// a data module that never came to be.
class TReferenceGuard {
public:
    explicit TReferenceGuard(TdmMediPortMain* instance) { dmMediPortMain = instance; }
    ~TReferenceGuard() {
        if (!FCommitted) {
            dmMediPortMain = nullptr;
        }
    }
    // After Commit the guard leaves the reference alone, and the destructor of TdmMediPortMain
    // clears it instead.
    void Commit() { FCommitted = true; }

private:
    bool FCommitted = false;
};

} // namespace

const host::TDataModuleClass TdmMediPortMain::ClassInfo{"TdmMediPortMain", &CreateDataModule};

TdmMediPortMain::TdmMediPortMain(host::TComponent* AOwner)
    : host::TPluginBaseDataModule(AOwner, "dmMediPortMain") {
    BuildComponents();
    PublishSettings();
    TReferenceGuard reference(this);
    ConfigureProviderItem(GetMediDataMode());
    reference.Commit();
}

TdmMediPortMain::~TdmMediPortMain() {
    // Cleared only while it still names this instance, so destroying another instance leaves a
    // live reference in place.
    if (dmMediPortMain == this) {
        dmMediPortMain = nullptr;
    }
}

void TdmMediPortMain::ConfigureProviderItem(TMediDataMode mode) {
    // Index 0 is the single item that BuildComponents added, so BuildComponents must have run
    // before this.
    host::TNxCommunicationProviderItem& item = CRMEDocumentCommunicationProviderClient->CommProviders(0);
    switch (mode) {
    case mdmMediPort:
        item.Caption = "MediPort";
        // Null when no provider of this road registered, which leaves the item without an instance
        // class.
        item.ProviderInstanceClass = ProviderClassFor(mode);
        item.RetreiveCheckInterval = MediPortRetrievalIntervalMs;
        break;
    case mdmMediDataBox:
        item.Caption = "MediDataBox";
        item.ProviderInstanceClass = ProviderClassFor(mode);
        item.RetreiveCheckInterval = MediDataBoxRetrievalIntervalMs;
        item.Options.Include(host::cmmoRetreivesNotifications);
        break;
    default:
        // An unknown stored mode leaves the item as the form resource made it.
        break;
    }
}

bool TdmMediPortMain::CanRetreiveMessages() const {
    bool can = false;
    // Both values come from one snapshot, so a change saved between the two reads cannot pair an
    // old switch with a new EAN.
    ReadTogether([&] { can = GetRetreiveMediPortMessages() && !GetSenderEan().empty(); });
    return can;
}

void TdmMediPortMain::ReadTogether(const std::function<void()>& AReads) const {
    const auto host = GetMainInterface();
    const auto database = host ? host->GetDatabase() : nullptr;
    if (database) {
        database->InSnapshot(AReads);
    } else {
        AReads();
    }
}

std::shared_ptr<host::ITesselEventLogger> TdmMediPortMain::EventLogger() const {
    const auto host = GetMainInterface();
    return host ? host->GetEventLogger() : nullptr;
}

void TdmMediPortMain::LoadPFXFileToStream(host::TStream& AStream) const {
    const auto dataStore = GetMainInterface()->GetDataStore();
    if (!dataStore->Exists(CertificateGUID, "")) {
        return;
    }
    const auto entry = dataStore->Get(CertificateGUID, "");
    host::TDataStreamWrapper content(entry->GetContent());
    // Rewinds first, so the whole certificate is appended at AStream's current position wherever
    // the entry's stream stood.
    content.SetPosition(0);
    AStream.CopyFrom(content, CertificateCopyBufferSize);
}

} // namespace medidata
