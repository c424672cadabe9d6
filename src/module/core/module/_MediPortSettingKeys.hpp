#pragma once

// Every setting of the module, one line each, in the order the host's configuration tools list them:
//   SETTING(published name, key constant, storage key, kind)
// The data module's accessors are Get<published name> and Set<published name>. Settings are stored under
// their key in the section "MediPort"; stored data depends on the keys, so never rename one. The kind says
// how a value is stored, read and shown (_MediPortSettingKinds.hpp). A new setting is one more line: the key
// constants below, the accessors and the published properties all come from this list.
#define MEDIDATA_SETTINGS(SETTING)                                                                           \
    SETTING(MediDataMode, KeyMode, "Mode", TModeSetting)                                                     \
    SETTING(MediDataBaseURL, KeyBaseURL, "BaseURL", TBaseURLSetting)                                         \
    SETTING(MediDataUsername, KeyUsername, "MediDataUsername", TTextSetting)                                 \
    SETTING(MediDataPassword, KeyPassword, "MediDataPassword", TSecretSetting)                               \
    SETTING(MediDataClientID, KeyClientID, "ClientID", TTextSetting)                                         \
    SETTING(MediDataCertPassword, KeyCertPassword, "CertPassword", TSecretSetting)                           \
    SETTING(MediDataCertRelease, KeyCertRelease, "CertRelease", TInt32Setting)                               \
    SETTING(MediPortTestMode, KeyTestMode, "TestMode", TBooleanSetting)                                      \
    SETTING(AutoEnablePrintCenter, KeyAutoEnablePrintCenter, "AutoEnablePrintCenter", TBooleanSetting)       \
    SETTING(EnablePrintCenter, KeyEnablePrintCenter, "EnablePrintCenter", TBooleanSetting)                   \
    SETTING(RetreiveMediPortMessages, KeyRetrMessages, "RetrMessages", TBooleanSetting)                      \
    SETTING(MediPortBillAnswereJournalTaskPresetDBID, KeyJournalTaskPreset, "JournalTaskPresetDBID",         \
            TInt64Setting)                                                                                   \
    SETTING(MediPortBillAnswereActionTypeDBID, KeyActionType, "BillAnswereActionTypeDBID", TInt64Setting)    \
    SETTING(PartnerAssignmentID, KeyPartnerAssignment, "PartnerAssignmentID", TInt64Setting)                 \
    SETTING(CertificateEan, KeyCertificateEan, "CertificateEan", TEanSetting)                                \
    SETTING(SenderEan, KeySenderEan, "SenderEan", TEanSetting)

namespace medidata {

#define MEDIDATA_SETTING_KEY(name, keyConstant, key, kind) inline constexpr const char* keyConstant = key;
MEDIDATA_SETTINGS(MEDIDATA_SETTING_KEY)
#undef MEDIDATA_SETTING_KEY

} // namespace medidata
