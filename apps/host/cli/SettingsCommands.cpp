/*
 * Adds the settings command with its list, get and set subcommands. Exactly one subcommand must be
 * given. Each subcommand opens its own host session when it runs, then goes through ListSettings,
 * GetSetting or SetSetting. Set first looks the key up with GetSetting, then takes the value from
 * the argument or, when the argument is "-", from one line of standard input. It prints the line
 * that SetSetting gives back.
 */
#include "Commands.hpp"
#include "ModuleSettings.hpp"
#include "StandardInput.hpp"

#include <iostream>

namespace hostapp {

namespace {

// The value argument that stands for one line of standard input.
constexpr const char* ValueFromStandardInput = "-";

struct TSettingArguments {
    std::string Key;
    std::string Value;
};

void Print(const TSettingLine& line) {
    std::cout << line.Key << '=' << line.Value << '\n';
}

} // namespace

void AddSettingsCommands(CLI::App& app, const THostOptions& options) {
    auto* settings =
        app.add_subcommand("settings", "read and change the module's settings (section MediPort)");
    // A bare 'settings' with no subcommand is rejected by the parser before any session opens.
    settings->require_subcommand(1);

    settings->add_subcommand("list", "every setting as Key=Value, passwords hidden")->callback([&options] {
        THostSession session(options);
        for (const TSettingLine& line : ListSettings(session)) {
            Print(line);
        }
        // Flushing once after the loop writes all the Key=Value lines together.
        std::cout.flush();
    });

    auto* get = settings->add_subcommand("get", "one setting's value as the module reads it");
    // The parsed arguments live in a shared pointer because the callbacks run after this function
    // has returned.
    auto getArguments = std::make_shared<TSettingArguments>();
    get->add_option("KEY", getArguments->Key, "stored key, e.g. BaseURL")->required();
    get->callback([&options, getArguments] {
        THostSession session(options);
        std::cout << GetSetting(session, getArguments->Key).Value << std::endl;
    });

    auto* set = settings->add_subcommand("set", "change one setting; the value is checked against its type");
    auto setArguments = std::make_shared<TSettingArguments>();
    set->add_option("KEY", setArguments->Key, "stored key, e.g. BaseURL")->required();
    set->add_option("VALUE", setArguments->Value, "new value; - reads it from standard input (for secrets)")
        ->required();
    set->callback([&options, setArguments] {
        THostSession session(options);
        // Going through GetSetting first gives the stored key, which both the standard-input
        // prompt and SetSetting then use instead of the typed one.
        const std::string key = GetSetting(session, setArguments->Key).Key;
        // Only the exact value "-" reads from standard input, so a secret never has to appear
        // among the program's arguments.
        const std::string value = setArguments->Value == ValueFromStandardInput
                                      ? ReadSecretLine(std::cin, "the value of " + key)
                                      : setArguments->Value;
        Print(SetSetting(session, key, value));
        std::cout.flush();
    });
}

} // namespace hostapp
