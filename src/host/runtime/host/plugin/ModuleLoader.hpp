#pragma once

#include "host/core/Api.hpp"
#include "host/platform/Platform.hpp"
#include "host/plugin/ClientPlugin.hpp"

#include <filesystem>
#include <memory>

namespace host {

// The name of the entry every module library exports: it takes nothing and returns a new plug-in object.
inline constexpr const char* ModuleEntryPointName = "InitProc";
using TModuleEntryPoint = IClientPlugin* (*)();

// A module library loaded and initialised: its plug-in object holds the host's services. Destroying it frees
// the data modules and the plug-in object before the library is unloaded.
class HOST_API TLoadedModule {
public:
    // Loads the library, calls its entry point and hands the plug-in the host's services. Data modules are
    // not created yet (CreateDataModules on the plug-in does that).
    TLoadedModule(const std::filesystem::path& path, std::shared_ptr<IMainInterface> mainInterface);
    ~TLoadedModule();
    TLoadedModule(const TLoadedModule&) = delete;
    TLoadedModule& operator=(const TLoadedModule&) = delete;

    IClientPlugin& Plugin() const noexcept { return *FPlugin; }
    const std::filesystem::path& Path() const noexcept { return FPath; }

private:
    struct TLibraryCloser {
        void operator()(void* library) const { platform::FreeLibrary(library); }
    };

    std::filesystem::path FPath;
    std::unique_ptr<void, TLibraryCloser> FLibrary;
    std::unique_ptr<IClientPlugin> FPlugin;
};

} // namespace host
