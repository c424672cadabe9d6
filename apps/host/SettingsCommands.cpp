/*
 * Registers the `settings` command with its list, get and set subcommands, all working on the
 * published properties of the session's data module. Each subcommand opens its own session when it
 * runs, and get and set look the key up through FindSetting.
 */
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "host/core/Exception.hpp"
#include "host/plugin/PublishedProperty.hpp"

#include <iostream>

namespace hostapp {

namespace {

// The value argument that stands for one line of standard input.
constexpr const char* ValueFromStandardInput = "-";

// Each callback keeps these in a shared_ptr, because CLI11 writes the parsed KEY and VALUE into
// the fields, and they must outlive the setup function.
struct TSettingArguments {
    std::string Key;
    std::string Value;
};

// An unknown key throws with every known storage key listed, comma separated, so the message
// itself shows what can be typed.
const host::TPublishedProperty& FindSetting(host::TPluginBaseDataModule& module, const std::string& key) {
    if (const auto* property = module.FindPublishedProperty(key)) {
        return *property;
    }
    std::string known;
    for (const auto& property : module.PublishedProperties()) {
        known += (known.empty() ? "" : ", ") + property.StorageKey;
    }
    throw host::Exception("Unknown setting \"" + key + "\"; the settings are: " + known);
}

} // namespace

// options is captured by reference in every callback, so it must live until the command has run.
void AddSettingsCommands(CLI::App& app, const THostOptions& options) {
    auto* settings =
        app.add_subcommand("settings", "read and change the module's settings (section MediPort)");
    // Exactly one of list, get or set must be given.
    settings->require_subcommand(1);

    settings->add_subcommand("list", "every setting as Key=Value, passwords hidden")->callback([&options] {
        THostSession session(options);
        for (const auto& property : session.DataModule().PublishedProperties()) {
            std::cout << property.StorageKey << '=' << host::FormatPropertyValue(property) << '\n';
        }
    });

    auto* get = settings->add_subcommand("get", "one setting's value as the module reads it");
    auto getArguments = std::make_shared<TSettingArguments>();
    get->add_option("KEY", getArguments->Key, "stored key, e.g. BaseURL")->required();
    get->callback([&options, getArguments] {
        THostSession session(options);
        std::cout << host::FormatPropertyValue(FindSetting(session.DataModule(), getArguments->Key))
                  << std::endl;
    });

    auto* set = settings->add_subcommand("set", "change one setting; the value is checked against its type");
    auto setArguments = std::make_shared<TSettingArguments>();
    set->add_option("KEY", setArguments->Key, "stored key, e.g. BaseURL")->required();
    set->add_option("VALUE", setArguments->Value, "new value; - reads it from standard input (for secrets)")
        ->required();
    set->callback([&options, setArguments] {
        THostSession session(options);
        const auto& property = FindSetting(session.DataModule(), setArguments->Key);
        // Only the exact value "-" reads one line from standard input, so a secret need not appear
        // on the command line.
        const std::string value = setArguments->Value == ValueFromStandardInput
                                      ? ReadSecretLine(std::cin, "the value of " + property.StorageKey)
                                      : setArguments->Value;
        // The text is parsed against the property before Set is called. The line printed next is
        // read back from the property, as the module now holds it.
        property.Set(host::ParsePropertyValue(property, value));
        std::cout << property.StorageKey << '=' << host::FormatPropertyValue(property) << std::endl;
    });
}

} // namespace hostapp
