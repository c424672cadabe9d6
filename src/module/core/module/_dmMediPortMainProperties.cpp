// Publishes the settings so that the host's configuration tools read and write them through the getters and
// setters, and so see exactly what the provider sees.
#include "module/_MediPortSettingKeys.hpp"
#include "module/_dmMediPortMain.hpp"

#include <functional>

namespace medidata {

namespace {

// Adapts a typed getter and setter to the host's variant-based property. TKind supplies the kind,
// the secret flag, the description and both conversions. Problem converts the candidate value and
// asks the kind to judge it, without calling the setter.
template <typename TKind>
host::TPublishedProperty PublishedSetting(std::string name, std::string key,
                                          std::function<typename TKind::TValue()> get,
                                          std::function<void(typename TKind::TParameter)> set) {
    host::TPublishedProperty property;
    property.Name = std::move(name);
    property.StorageKey = std::move(key);
    property.Kind = TKind::Kind;
    property.Secret = TKind::Secret;
    TKind::Describe(property);
    property.Get = [get] { return TKind::ToVariant(get()); };
    property.Set = [set](const host::TVariant& value) { set(TKind::FromVariant(value)); };
    property.Problem = [](const host::TVariant& value) { return TKind::Problem(TKind::FromVariant(value)); };
    return property;
}

} // namespace

// Four actions are published first, then one property per MEDIDATA_SETTINGS entry. Every action
// calls through this, so each returns what the method returns at the moment it is invoked.
void TdmMediPortMain::PublishSettings() {
    PublishAction("CheckBoxConnection", [this] { return CheckBoxConnection(); });
    PublishAction("SyncParticipants", [this] { return SyncParticipants(); });
    PublishAction("ParticipantDirectorySummary", [this] { return ParticipantDirectorySummary(); });
    PublishAction("ParticipantDirectory", [this] { return ParticipantDirectory(); });
// The key argument is ignored; keyConstant becomes the storage key. The name is used both
// stringized and pasted, so an entry named X publishes a property "X" backed by GetX and SetX.
#define MEDIDATA_PUBLISH_SETTING(name, keyConstant, key, kind)                                               \
    PublishProperty(PublishedSetting<kind>(                                                                  \
        #name, keyConstant, [this] { return Get##name(); },                                                  \
        [this](kind::TParameter value) { Set##name(value); }));
    MEDIDATA_SETTINGS(MEDIDATA_PUBLISH_SETTING)
#undef MEDIDATA_PUBLISH_SETTING
}

} // namespace medidata
