/*
 * Keeps a plug-in's state for the host: Initialize stores the host's services, and
 * CreateDataModules then builds one data module per registered class, owned by the plug-in. The
 * modules are freed last first, by DestroyDataModules or by the destructor. FindMainInterface lets
 * any component under a plug-in reach the services by walking up its owners.
 */
#include "host/plugin/ClientPlugin.hpp"

#include "host/core/Exception.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"

namespace host {

IClientPlugin::~IClientPlugin() = default;

void TClientPluginBase::RegisterPluginDataModule(const TDataModuleClass& dataModuleClass,
                                                 TDataModuleClassList& classList) {
    // Only the pointer is stored, so the class must outlive the list.
    classList.push_back(&dataModuleClass);
}

TClientPluginBase::TClientPluginBase(std::string moduleGUID, std::uint32_t moduleHandle,
                                     const TDataModuleClassList& classList, bool serverSide)
    : TComponent(nullptr, "ClientPlugin"), FModuleGUID(std::move(moduleGUID)), FModuleHandle(moduleHandle),
      FClassList(classList), FServerSide(serverSide) {}

TClientPluginBase::~TClientPluginBase() {
    DestroyDataModules();
}

void TClientPluginBase::Initialize(std::shared_ptr<IMainInterface> mainInterface) {
    if (!mainInterface) {
        throw Exception("A plug-in needs the host's services");
    }
    FMainInterface = std::move(mainInterface);
}

void TClientPluginBase::CreateDataModules() {
    // Called for its check alone: it raises if Initialize has not given the services yet.
    MainInterface();
    if (!FDataModules.empty()) {
        throw Exception("The data modules of plug-in " + FModuleGUID + " exist already");
    }
    for (const TDataModuleClass* dataModuleClass : FClassList) {
        // Each module gets this plug-in as owner, which lets FindMainInterface find the services
        // from it.
        FDataModules.push_back(dataModuleClass->Create(this));
    }
}

TPluginBaseDataModule& TClientPluginBase::DataModule(int index) const {
    if (index < 0 || index >= DataModuleCount()) {
        throw Exception("Data module index out of range: " + std::to_string(index));
    }
    return *FDataModules[static_cast<std::size_t>(index)];
}

void TClientPluginBase::DestroyDataModules() {
    while (!FDataModules.empty()) {
        // Popping from the back frees the data modules in reverse creation order.
        FDataModules.pop_back();
    }
}

std::shared_ptr<IMainInterface> TClientPluginBase::MainInterface() const {
    if (!FMainInterface) {
        throw Exception("The plug-in " + FModuleGUID + " was not given the host's services");
    }
    return FMainInterface;
}

std::shared_ptr<IMainInterface> FindMainInterface(const TComponent* component) {
    // The nearest owner that is a plug-in supplies the services; a null component or a chain
    // without a plug-in raises.
    for (const TComponent* current = component; current != nullptr; current = current->Owner()) {
        if (const auto* plugin = dynamic_cast<const TClientPluginBase*>(current)) {
            return plugin->MainInterface();
        }
    }
    throw Exception("Component \"" + (component ? component->Name() : std::string()) +
                    "\" does not belong to a plug-in, so it cannot reach the host");
}

} // namespace host
