// The settings' accessors, one pair per line of MEDIDATA_SETTINGS: each getter reads the host's settings
// store and each setter writes it, every time, as the setting's kind says.
#include "module/_MediPortSettingKeys.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

#define MEDIDATA_SETTING_ACCESSORS(name, keyConstant, key, kind)                                             \
    kind::TValue TdmMediPortMain::Get##name() const {                                                        \
        return kind::Read(*GetGlobalSettings(), SettingsSection, keyConstant);                               \
    }                                                                                                        \
    void TdmMediPortMain::Set##name(kind::TParameter value) {                                                \
        kind::Write(*GetGlobalSettings(), SettingsSection, keyConstant, value);                              \
    }
MEDIDATA_SETTINGS(MEDIDATA_SETTING_ACCESSORS)
#undef MEDIDATA_SETTING_ACCESSORS

} // namespace medidata
