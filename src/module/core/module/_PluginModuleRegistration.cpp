#include "module/_PluginModuleRegistration.hpp"

#include "host/platform/Platform.hpp"

#include <cstdint>

namespace medidata {

host::TDataModuleClassList& PluginDataModuleClassList() {
    static host::TDataModuleClassList classList;
    return classList;
}

} // namespace medidata

// The one symbol the library exports: the host calls it after loading the library and owns what it returns.
extern "C" __attribute__((visibility("default"))) host::IClientPlugin* InitProc() {
    // The host takes the load handle as a 32-bit value.
    const auto moduleHandle =
        static_cast<std::uint32_t>(host::platform::ModuleBaseOf(reinterpret_cast<const void*>(&InitProc)));
    return new host::TClientPluginBase(medidata::ModuleGUID, moduleHandle,
                                       medidata::PluginDataModuleClassList(), true);
}
