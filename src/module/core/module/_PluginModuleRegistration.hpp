#pragma once

#include "host/plugin/ClientPlugin.hpp"

namespace medidata {

// The module's identity towards the host.
inline constexpr const char* ModuleGUID = "{1A088A8A-E00D-4026-AE15-DDF661C27868}";

// The data-module classes this library contributes; created on first use while the library initialises, freed
// when it is unloaded.
host::TDataModuleClassList& PluginDataModuleClassList();

} // namespace medidata
