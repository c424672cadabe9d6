/*
 * Gives a plugin data module, a named component with an owner, the host's main interface, looked
 * up from the module itself, and through it the global settings.
 */
#include "host/plugin/PluginBaseDataModule.hpp"

#include "host/plugin/ClientPlugin.hpp"

namespace host {

TPluginBaseDataModule::TPluginBaseDataModule(TComponent* AOwner, std::string name)
    : TComponent(AOwner, std::move(name)) {}

TPluginBaseDataModule::~TPluginBaseDataModule() = default;

// Asks for the main interface anew on each call; nothing is kept.
std::shared_ptr<IGlobalSettings> TPluginBaseDataModule::GetGlobalSettings() const {
    return GetMainInterface()->GetGlobalSettings();
}

std::shared_ptr<IMainInterface> TPluginBaseDataModule::GetMainInterface() const { return FindMainInterface(this); }

} // namespace host
