#pragma once

#include "host/core/Api.hpp"
#include "host/core/Component.hpp"
#include "host/plugin/MainInterface.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class TPluginBaseDataModule;

// The class of a data module, as a module registers it: a name and a virtual constructor.
struct TDataModuleClass {
    const char* ClassName;
    std::unique_ptr<TPluginBaseDataModule> (*Create)(TComponent* AOwner);
};

// The data-module classes of one module, in registration order. It does not own the classes.
using TDataModuleClassList = std::vector<const TDataModuleClass*>;

// How the host drives a loaded module. A module's entry point returns one; the host owns and frees it before
// it unloads the library.
class HOST_API IClientPlugin {
public:
    virtual ~IClientPlugin();

    virtual const std::string& ModuleGUID() const = 0;
    virtual std::uint32_t ModuleHandle() const = 0;
    virtual const TDataModuleClassList& DataModuleClasses() const = 0;

    // Gives the plug-in the host's services; before data modules are created.
    virtual void Initialize(std::shared_ptr<IMainInterface> mainInterface) = 0;
    // Creates one data module of each registered class, in order. The plug-in owns them.
    virtual void CreateDataModules() = 0;
    virtual int DataModuleCount() const = 0;
    virtual TPluginBaseDataModule& DataModule(int index) const = 0;
    // Frees the data modules, last created first.
    virtual void DestroyDataModules() = 0;
};

// The host's plug-in object. A module creates it in its entry point with its GUID, its load handle and its
// class list; `serverSide` tells that the module runs inside the server process.
class HOST_API TClientPluginBase : public TComponent, public IClientPlugin {
public:
    static void RegisterPluginDataModule(const TDataModuleClass& dataModuleClass,
                                         TDataModuleClassList& classList);

    TClientPluginBase(std::string moduleGUID, std::uint32_t moduleHandle,
                      const TDataModuleClassList& classList, bool serverSide);
    ~TClientPluginBase() override;

    const std::string& ModuleGUID() const override { return FModuleGUID; }
    std::uint32_t ModuleHandle() const override { return FModuleHandle; }
    const TDataModuleClassList& DataModuleClasses() const override { return FClassList; }
    bool ServerSide() const noexcept { return FServerSide; }

    void Initialize(std::shared_ptr<IMainInterface> mainInterface) override;
    void CreateDataModules() override;
    int DataModuleCount() const override { return static_cast<int>(FDataModules.size()); }
    TPluginBaseDataModule& DataModule(int index) const override;
    void DestroyDataModules() override;

    // The host's services; raises host::Exception before Initialize.
    std::shared_ptr<IMainInterface> MainInterface() const;

private:
    std::string FModuleGUID;
    std::uint32_t FModuleHandle;
    TDataModuleClassList FClassList;
    bool FServerSide;
    std::shared_ptr<IMainInterface> FMainInterface;
    std::vector<std::unique_ptr<TPluginBaseDataModule>> FDataModules;
};

// The host's services for a component that lives under a plug-in (its data module, or a component of it).
HOST_API std::shared_ptr<IMainInterface> FindMainInterface(const TComponent* component);

} // namespace host
