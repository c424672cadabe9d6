// The sixteen settings: each getter reads the host's settings store and each setter writes it, every time.
#include "host/core/StringData.hpp"
#include "module/_MediPortSettingKeys.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

TMediDataMode TdmMediPortMain::GetMediDataMode() const {
    // Only the low byte of the stored integer is the mode.
    const std::int64_t stored = GetGlobalSettings()->ReadIntegerDef(SettingsSection, KeyMode, 0);
    return static_cast<TMediDataMode>(static_cast<std::uint8_t>(stored & 0xFF));
}

void TdmMediPortMain::SetMediDataMode(TMediDataMode value) {
    GetGlobalSettings()->WriteInteger(SettingsSection, KeyMode,
                                      static_cast<std::int64_t>(static_cast<std::int8_t>(value)));
}

std::string TdmMediPortMain::GetMediDataBaseURL() const {
    std::string url = GetGlobalSettings()->ReadString(SettingsSection, KeyBaseURL);
    if (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

void TdmMediPortMain::SetMediDataBaseURL(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyBaseURL, value);
}

std::string TdmMediPortMain::GetMediDataUsername() const {
    return GetGlobalSettings()->ReadString(SettingsSection, KeyUsername);
}

void TdmMediPortMain::SetMediDataUsername(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyUsername, value);
}

std::string TdmMediPortMain::GetMediDataPassword() const {
    return GetGlobalSettings()->ReadString(SettingsSection, KeyPassword);
}

void TdmMediPortMain::SetMediDataPassword(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyPassword, value);
}

std::string TdmMediPortMain::GetMediDataClientID() const {
    return GetGlobalSettings()->ReadString(SettingsSection, KeyClientID);
}

void TdmMediPortMain::SetMediDataClientID(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyClientID, value);
}

std::string TdmMediPortMain::GetMediDataCertPassword() const {
    return GetGlobalSettings()->ReadString(SettingsSection, KeyCertPassword);
}

void TdmMediPortMain::SetMediDataCertPassword(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyCertPassword, value);
}

std::int32_t TdmMediPortMain::GetMediDataCertRelease() const {
    return GetGlobalSettings()->ReadInteger(SettingsSection, KeyCertRelease);
}

void TdmMediPortMain::SetMediDataCertRelease(std::int32_t value) {
    GetGlobalSettings()->WriteInteger(SettingsSection, KeyCertRelease, value);
}

bool TdmMediPortMain::GetMediPortTestMode() const {
    return GetGlobalSettings()->ReadBoolean(SettingsSection, KeyTestMode);
}

void TdmMediPortMain::SetMediPortTestMode(bool value) {
    GetGlobalSettings()->WriteBoolean(SettingsSection, KeyTestMode, value);
}

bool TdmMediPortMain::GetAutoEnablePrintCenter() const {
    return GetGlobalSettings()->ReadBoolean(SettingsSection, KeyAutoEnablePrintCenter);
}

void TdmMediPortMain::SetAutoEnablePrintCenter(bool value) {
    GetGlobalSettings()->WriteBoolean(SettingsSection, KeyAutoEnablePrintCenter, value);
}

bool TdmMediPortMain::GetEnablePrintCenter() const {
    return GetGlobalSettings()->ReadBoolean(SettingsSection, KeyEnablePrintCenter);
}

void TdmMediPortMain::SetEnablePrintCenter(bool value) {
    GetGlobalSettings()->WriteBoolean(SettingsSection, KeyEnablePrintCenter, value);
}

bool TdmMediPortMain::GetRetreiveMediPortMessages() const {
    return GetGlobalSettings()->ReadBooleanDef(SettingsSection, KeyRetrMessages, false);
}

void TdmMediPortMain::SetRetreiveMediPortMessages(bool value) {
    GetGlobalSettings()->WriteBoolean(SettingsSection, KeyRetrMessages, value);
}

std::int64_t TdmMediPortMain::GetMediPortBillAnswereJournalTaskPresetDBID() const {
    return GetGlobalSettings()->ReadIntegerDef(SettingsSection, KeyJournalTaskPreset, 0);
}

void TdmMediPortMain::SetMediPortBillAnswereJournalTaskPresetDBID(std::int64_t value) {
    GetGlobalSettings()->WriteInteger(SettingsSection, KeyJournalTaskPreset, value);
}

std::int64_t TdmMediPortMain::GetMediPortBillAnswereActionTypeDBID() const {
    return GetGlobalSettings()->ReadIntegerDef(SettingsSection, KeyActionType, 0);
}

void TdmMediPortMain::SetMediPortBillAnswereActionTypeDBID(std::int64_t value) {
    GetGlobalSettings()->WriteInteger(SettingsSection, KeyActionType, value);
}

std::int64_t TdmMediPortMain::GetPartnerAssignmentID() const {
    return GetGlobalSettings()->ReadIntegerDef(SettingsSection, KeyPartnerAssignment, 0);
}

void TdmMediPortMain::SetPartnerAssignmentID(std::int64_t value) {
    GetGlobalSettings()->WriteInteger(SettingsSection, KeyPartnerAssignment, value);
}

std::string TdmMediPortMain::GetCertificateEan() const {
    const std::string stored = GetGlobalSettings()->ReadString(SettingsSection, KeyCertificateEan);
    return host::StringDataToStr(host::TStringData::FromRaw(stored), true);
}

void TdmMediPortMain::SetCertificateEan(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeyCertificateEan, host::StrToStringData(value).Raw());
}

std::string TdmMediPortMain::GetSenderEan() const {
    const std::string stored = GetGlobalSettings()->ReadString(SettingsSection, KeySenderEan);
    return host::StringDataToStr(host::TStringData::FromRaw(stored), true);
}

void TdmMediPortMain::SetSenderEan(const std::string& value) {
    GetGlobalSettings()->WriteString(SettingsSection, KeySenderEan, host::StrToStringData(value).Raw());
}

} // namespace medidata
