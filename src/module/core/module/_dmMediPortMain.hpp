#pragma once

#include "host/core/Stream.hpp"
#include "host/db/RecordSet.hpp"
#include "host/net/HTTPMessages.hpp"
#include "host/plugin/AddressPluginComponent.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/plugin/FormManager.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "host/plugin/TesselLang.hpp"
#include "http/_MediDataHTTP.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_MediPortSettingKeys.hpp"
#include "module/_MediPortSettingKinds.hpp"
#include "module/_MediPortTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace medidata {

// Where the module keeps its settings and its client certificate in the host.
inline constexpr const char* SettingsSection = "MediPort";
inline constexpr const char* CertificateGUID = "{A0C69CD0-6513-42FC-8967-251A44BE8040}";
inline constexpr const char* ProviderItemIdentifier = "{B125E76A-CF1F-40A9-9A8F-871CFD0532B2}";

// The module's one data module: it carries the communication provider item, the menu entry of the
// configuration form, the translations and the address plug-in access, and it is where provider instances
// find the settings. Every setting is read from the host's settings store at each access; the data module
// keeps no copy.
class TdmMediPortMain : public host::TPluginBaseDataModule {
public:
    static const host::TDataModuleClass ClassInfo;

    explicit TdmMediPortMain(host::TComponent* AOwner);
    ~TdmMediPortMain() override;

    std::unique_ptr<host::TTesselLang> siLang;
    std::unique_ptr<host::TCRMEDocumentCommunicationProviderClient> CRMEDocumentCommunicationProviderClient;
    std::unique_ptr<host::TNxPluginFormManager> NxPluginFormManager;
    std::unique_ptr<host::TRirovadovOriDedavu> RirovadovOriDedavu;

    // Get<name> and Set<name> of every setting in _MediPortSettingKeys.hpp, e.g. GetMediDataBaseURL and
    // SetMediDataBaseURL. Each reads or writes the host's settings store at every call.
#define MEDIDATA_SETTING_ACCESSORS(name, keyConstant, key, kind)                                             \
    kind::TValue Get##name() const;                                                                          \
    void Set##name(kind::TParameter value);
    MEDIDATA_SETTINGS(MEDIDATA_SETTING_ACCESSORS)
#undef MEDIDATA_SETTING_ACCESSORS

    // Incoming messages are retrieved only when retrieval is switched on and a sender EAN is configured.
    bool CanRetreiveMessages() const;
    // Runs `AReads` on one moment of the host database, which holds the settings and the data store: values
    // read together belong together, and the settings store looks only once whether any changed.
    void ReadTogether(const std::function<void()>& AReads) const;
    // The database id of the bill with the printed number ("1234" or "1234-2"); -1 when the text holds no
    // non-zero number (no query is made then) and -1 when no bill has that number.
    std::int64_t GetBillIDByBillNumber(const std::string& ABillNumber);
    // Whether the bill's customer wants a copy of the bill: the result tells whether an answer was found, and
    // `ASendBillCopy` is written only then. With AutoEnablePrintCenter on the answer is always yes.
    bool GetBillCustomerSettings(std::int64_t BillID, bool& ASendBillCopy);
    // Restricts an address record set to the customer of the bill whose id is the record set's Tag.
    void BillCustomerFilterHandler(host::TNxRecordSet& Sender);

    // Returns for a status below 300 whose body came whole; raises EMediPortException with the Box's own
    // error text when the answer carries one, otherwise with the status line (always so when the body broke
    // off). A status below 300 whose body broke off raises host::EAnswerLost: the Box did what was asked, but
    // what it said about it is lost; a caller to whom the status alone is enough looks at AResponse first.
    void CheckHTTPResponse(const host::TIdHTTPResponse& AResponse, const std::string& AJsonStr);
    // One request to the configured Box with the stored settings and certificate: "ok: <base URL> answered
    // <status>", or the failure with the request URL.
    std::string CheckBoxConnection();

    // Loads the participant directory now through a provider instance of the configured road, brings the
    // address table in step and stores the directory: "<count> participants, loaded <time>". Raises
    // EMediPortException when the road keeps no directory (MediPort) or no Box is configured.
    std::string SyncParticipants();
    // What the last complete load stored (see _ParticipantSnapshot.hpp) as JSON text: its summary, or the
    // whole directory. Empty when no directory was ever loaded whole.
    std::string ParticipantDirectorySummary() const;
    std::string ParticipantDirectory() const;

    // Appends the stored client certificate (PFX bytes) to `AStream`; leaves it untouched when none is
    // stored.
    void LoadPFXFileToStream(host::TStream& AStream) const;
    // What a Box session made now for these connection settings needs from the host: the stored certificate,
    // its password as set now, and CheckHTTPResponse as the answer check.
    TBoxSessionContext BoxSessionContext(std::string baseURL, std::string username, std::string password,
                                         std::string clientID);

    // The host's event log, for operations the host hands no logger; null when the host runs without one.
    std::shared_ptr<host::ITesselEventLogger> EventLogger() const;

private:
    void BuildComponents();
    void ConfigureProviderItem(TMediDataMode mode);
    void PublishSettings();
};

// The customer account of a bill, as stored (0 when the bill does not exist or has none).
std::int64_t GetCustomerAccountIDOfBill(host::TComponent* AOwner, std::int64_t BillID);

// The one data module of the loaded module; set when it is created, cleared when it is destroyed. Provider
// instances reach settings and look-ups only through it.
extern TdmMediPortMain* dmMediPortMain;

} // namespace medidata
