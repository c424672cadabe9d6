/*
 * Reads and writes the module's published properties by their storage key. FindSetting resolves a
 * key, or throws an error that lists every known key. Every value shown passes through
 * host::FormatPropertyValue. SetSetting rejects text that holds a line break before parsing it,
 * then stores the value and reports it back.
 */
#include "ModuleSettings.hpp"

#include "host/core/Exception.hpp"
#include "host/plugin/PublishedProperty.hpp"

namespace hostapp {

namespace {

const host::TPublishedProperty& FindSetting(host::TPluginBaseDataModule& module, const std::string& key) {
    if (const auto* property = module.FindPublishedProperty(key)) {
        return *property;
    }
    std::string known;
    for (const auto& property : module.PublishedProperties()) {
        // Keys are listed in the module's published order and separated by commas.
        known += (known.empty() ? "" : ", ") + property.StorageKey;
    }
    throw host::Exception("Unknown setting \"" + key + "\"; the settings are: " + known);
}

TSettingLine LineOf(const host::TPublishedProperty& property) {
    return {property.StorageKey, host::FormatPropertyValue(property)};
}

} // namespace

std::vector<TSettingLine> ListSettings(THostSession& session) {
    std::vector<TSettingLine> lines;
    for (const auto& property : session.DataModule().PublishedProperties()) {
        lines.push_back(LineOf(property));
    }
    return lines;
}

TSettingLine GetSetting(THostSession& session, const std::string& key) {
    return LineOf(FindSetting(session.DataModule(), key));
}

TSettingLine SetSetting(THostSession& session, const std::string& key, const std::string& value) {
    const auto& property = FindSetting(session.DataModule(), key);
    // This check runs before any parsing or storing, so a refused value leaves the setting
    // unchanged.
    if (value.find_first_of("\r\n") != std::string::npos) {
        throw host::Exception("The value of " + property.StorageKey +
                              " holds a line break; a setting is one line. Nothing was stored.");
    }
    property.Set(host::ParsePropertyValue(property, value));
    // The line is formatted from the property after Set, so it shows the value as stored rather
    // than the text given.
    return LineOf(property);
}

} // namespace hostapp
