#include "host/plugin/ModuleLoader.hpp"

#include "host/core/Exception.hpp"

#include <exception>

namespace host {

TLoadedModule::TLoadedModule(const std::filesystem::path& path, std::shared_ptr<IMainInterface> mainInterface)
    : FPath(path), FLibrary(platform::LoadLibrary(path)) {
    auto* entryPoint =
        reinterpret_cast<TModuleEntryPoint>(platform::GetProcAddress(FLibrary.get(), ModuleEntryPointName));
    if (entryPoint == nullptr) {
        throw Exception("The library " + path.string() + " is no module: it does not export " +
                        ModuleEntryPointName);
    }
    FPlugin.reset(entryPoint());
    if (!FPlugin) {
        throw Exception("The module " + path.string() + " returned no plug-in object");
    }
    FPlugin->Initialize(std::move(mainInterface));
}

TLoadedModule::~TLoadedModule() {
    // The plug-in's code lives in the library: it must be gone before the library is.
    FPlugin.reset();
    if (std::uncaught_exceptions() > 0) {
        // The exception on its way out may have been made by the module; its code must stay mapped until the
        // exception has been handled, so the library stays loaded.
        static_cast<void>(FLibrary.release());
    }
}

} // namespace host
