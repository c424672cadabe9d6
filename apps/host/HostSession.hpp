#pragma once

#include "host/plugin/ModuleLoader.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "host/runtime/DatabaseHost.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace hostapp {

// Options every command shares.
struct THostOptions {
    std::string DatabasePath = "medidata-host.db";
    std::string ModulePath; // empty: the module installed beside the program
    // Install the MediPort simulator as this machine's MediPort client, its state kept beside the database.
    bool MediPortSimulator = false;
};

// The module library that belongs to this program: in lib/ beside bin/, in the build tree and when installed.
std::filesystem::path DefaultModulePath();

// One run of the host: its database and, once asked for, the loaded module with its data module.
class THostSession {
public:
    explicit THostSession(const THostOptions& options);
    ~THostSession();

    host::TDatabaseHost& Host() { return *FHost; }
    // Loads the module and creates its data module on first use.
    host::TPluginBaseDataModule& DataModule();
    host::TNxCommunicationProviderItem& ProviderItem();

private:
    THostOptions FOptions;
    std::shared_ptr<host::TDatabaseHost> FHost;
    std::unique_ptr<host::TLoadedModule> FModule;
};

} // namespace hostapp
