/*
 * Connects a data module to the host and keeps what it publishes for configuration tools. Settings
 * and services are looked up through FindMainInterface at each call and never cached. Published
 * properties and actions live in two vectors that subclasses fill through the protected Publish
 * methods.
 */
#include "host/plugin/PluginBaseDataModule.hpp"

#include "host/plugin/ClientPlugin.hpp"

namespace host {

TPluginBaseDataModule::TPluginBaseDataModule(TComponent* AOwner, std::string name)
    : TComponent(AOwner, std::move(name)) {}

TPluginBaseDataModule::~TPluginBaseDataModule() = default;

std::shared_ptr<IGlobalSettings> TPluginBaseDataModule::GetGlobalSettings() const {
    return GetMainInterface()->GetGlobalSettings();
}

std::shared_ptr<IMainInterface> TPluginBaseDataModule::GetMainInterface() const {
    return FindMainInterface(this);
}

const TPublishedProperty* TPluginBaseDataModule::FindPublishedProperty(const std::string& storageKey) const {
    // Linear search in publishing order, so of two properties with the same key the first wins; a
    // later PublishProperty may reallocate the vector and invalidate the returned pointer.
    for (const auto& property : FPublishedProperties) {
        if (property.StorageKey == storageKey) {
            return &property;
        }
    }
    return nullptr;
}

const std::function<std::string()>*
TPluginBaseDataModule::FindPublishedAction(const std::string& name) const {
    for (const auto& [actionName, action] : FPublishedActions) {
        if (actionName == name) {
            return &action;
        }
    }
    return nullptr;
}

void TPluginBaseDataModule::PublishAction(std::string name, std::function<std::string()> action) {
    FPublishedActions.emplace_back(std::move(name), std::move(action));
}

void TPluginBaseDataModule::PublishProperty(TPublishedProperty property) {
    FPublishedProperties.push_back(std::move(property));
}

} // namespace host
