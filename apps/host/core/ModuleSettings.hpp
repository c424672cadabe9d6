#pragma once

#include "HostSession.hpp"

#include <string>
#include <vector>

namespace hostapp {

// One of the module's settings as a person reads it: its stored key and its value ("***" for a secret that is
// set).
struct TSettingLine {
    std::string Key;
    std::string Value;
};

// Every setting the module publishes, in its order.
std::vector<TSettingLine> ListSettings(THostSession& session);

// One setting's value as the module reads it; raises naming the known keys for an unknown one.
TSettingLine GetSetting(THostSession& session, const std::string& key);

// Checks the text against the setting's type and what can work, stores it and returns it as now stored. The
// key and the value come as data: an unknown key is refused with the known ones named, and so is a value that
// holds a line break (it would be cut or smuggle a second line wherever it is read line by line).
TSettingLine SetSetting(THostSession& session, const std::string& key, const std::string& value);

} // namespace hostapp
