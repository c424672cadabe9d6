// Publishes the settings so that the host's configuration tools read and write them through the getters and
// setters above, and so see exactly what the provider sees.
#include "module/_MediPortSettingKeys.hpp"
#include "module/_dmMediPortMain.hpp"

#include <limits>

namespace medidata {

namespace {

using host::TPropertyKind;
using host::TPublishedProperty;
using host::TVariant;

TPublishedProperty TextProperty(std::string name, std::string key, std::function<std::string()> get,
                                std::function<void(const std::string&)> set, bool secret = false) {
    TPublishedProperty property;
    property.Name = std::move(name);
    property.StorageKey = std::move(key);
    property.Kind = TPropertyKind::Text;
    property.Secret = secret;
    property.Get = [get] { return TVariant(get()); };
    property.Set = [set](const TVariant& value) { set(value.AsString()); };
    return property;
}

TPublishedProperty BooleanProperty(std::string name, std::string key, std::function<bool()> get,
                                   std::function<void(bool)> set) {
    TPublishedProperty property;
    property.Name = std::move(name);
    property.StorageKey = std::move(key);
    property.Kind = TPropertyKind::Boolean;
    property.Get = [get] { return TVariant(get()); };
    property.Set = [set](const TVariant& value) { set(value.AsBoolean()); };
    return property;
}

TPublishedProperty IntegerProperty(std::string name, std::string key, std::int64_t minimum,
                                   std::int64_t maximum, std::function<std::int64_t()> get,
                                   std::function<void(std::int64_t)> set) {
    TPublishedProperty property;
    property.Name = std::move(name);
    property.StorageKey = std::move(key);
    property.Kind = TPropertyKind::Integer;
    property.Minimum = minimum;
    property.Maximum = maximum;
    property.Get = [get] { return TVariant(get()); };
    property.Set = [set](const TVariant& value) { set(value.AsInt64()); };
    return property;
}

} // namespace

void TdmMediPortMain::PublishSettings() {
    PublishAction("CheckBoxConnection", [this] { return CheckBoxConnection(); });

    constexpr auto Int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto Int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr auto Int64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto Int64Max = std::numeric_limits<std::int64_t>::max();

    TPublishedProperty mode;
    mode.Name = "MediDataMode";
    mode.StorageKey = KeyMode;
    mode.Kind = TPropertyKind::Enumeration;
    mode.Values = {"MediPort", "MediDataBox"};
    mode.Get = [this] { return TVariant(static_cast<std::int64_t>(GetMediDataMode())); };
    mode.Set = [this](const TVariant& value) {
        SetMediDataMode(static_cast<TMediDataMode>(value.AsInt64()));
    };
    PublishProperty(std::move(mode));

    PublishProperty(TextProperty(
        "MediDataBaseURL", KeyBaseURL, [this] { return GetMediDataBaseURL(); },
        [this](const std::string& value) { SetMediDataBaseURL(value); }));
    PublishProperty(TextProperty(
        "MediDataUsername", KeyUsername, [this] { return GetMediDataUsername(); },
        [this](const std::string& value) { SetMediDataUsername(value); }));
    PublishProperty(TextProperty(
        "MediDataPassword", KeyPassword, [this] { return GetMediDataPassword(); },
        [this](const std::string& value) { SetMediDataPassword(value); }, true));
    PublishProperty(TextProperty(
        "MediDataClientID", KeyClientID, [this] { return GetMediDataClientID(); },
        [this](const std::string& value) { SetMediDataClientID(value); }));
    PublishProperty(TextProperty(
        "MediDataCertPassword", KeyCertPassword, [this] { return GetMediDataCertPassword(); },
        [this](const std::string& value) { SetMediDataCertPassword(value); }, true));
    PublishProperty(IntegerProperty(
        "MediDataCertRelease", KeyCertRelease, Int32Min, Int32Max,
        [this] { return GetMediDataCertRelease(); },
        [this](std::int64_t value) { SetMediDataCertRelease(static_cast<std::int32_t>(value)); }));
    PublishProperty(BooleanProperty(
        "MediPortTestMode", KeyTestMode, [this] { return GetMediPortTestMode(); },
        [this](bool value) { SetMediPortTestMode(value); }));
    PublishProperty(BooleanProperty(
        "AutoEnablePrintCenter", KeyAutoEnablePrintCenter, [this] { return GetAutoEnablePrintCenter(); },
        [this](bool value) { SetAutoEnablePrintCenter(value); }));
    PublishProperty(BooleanProperty(
        "EnablePrintCenter", KeyEnablePrintCenter, [this] { return GetEnablePrintCenter(); },
        [this](bool value) { SetEnablePrintCenter(value); }));
    PublishProperty(BooleanProperty(
        "RetreiveMediPortMessages", KeyRetrMessages, [this] { return GetRetreiveMediPortMessages(); },
        [this](bool value) { SetRetreiveMediPortMessages(value); }));
    PublishProperty(IntegerProperty(
        "MediPortBillAnswereJournalTaskPresetDBID", KeyJournalTaskPreset, Int64Min, Int64Max,
        [this] { return GetMediPortBillAnswereJournalTaskPresetDBID(); },
        [this](std::int64_t value) { SetMediPortBillAnswereJournalTaskPresetDBID(value); }));
    PublishProperty(IntegerProperty(
        "MediPortBillAnswereActionTypeDBID", KeyActionType, Int64Min, Int64Max,
        [this] { return GetMediPortBillAnswereActionTypeDBID(); },
        [this](std::int64_t value) { SetMediPortBillAnswereActionTypeDBID(value); }));
    PublishProperty(IntegerProperty(
        "PartnerAssignmentID", KeyPartnerAssignment, Int64Min, Int64Max,
        [this] { return GetPartnerAssignmentID(); },
        [this](std::int64_t value) { SetPartnerAssignmentID(value); }));
    PublishProperty(TextProperty(
        "CertificateEan", KeyCertificateEan, [this] { return GetCertificateEan(); },
        [this](const std::string& value) { SetCertificateEan(value); }));
    PublishProperty(TextProperty(
        "SenderEan", KeySenderEan, [this] { return GetSenderEan(); },
        [this](const std::string& value) { SetSenderEan(value); }));
}

} // namespace medidata
