#pragma once

#include "host/db/HostDatabase.hpp"
#include "host/plugin/ModuleLoader.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "host/runtime/DatabaseHost.hpp"

#include <filesystem>
#include <iostream>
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
    // The event log's lines are also shown on `console`. With TOpenMode::ExistingOnly a location that holds
    // no host database is an error, never a new empty one.
    explicit THostSession(const THostOptions& options, std::ostream& console = std::cout,
                          host::db::TOpenMode mode = host::db::TOpenMode::CreateOrUpgrade);
    THostSession(const THostOptions& options, host::db::TOpenMode mode);
    ~THostSession();

    host::TDatabaseHost& Host() { return *FHost; }
    // The console (or journal) alone, for lines that are no event worth keeping in the database.
    host::ITesselEventLogger& ConsoleLogger() { return *FConsoleLogger; }
    // Loads the module and creates its data module on first use.
    host::TPluginBaseDataModule& DataModule();
    host::TNxCommunicationProviderItem& ProviderItem();
    // One provider instance for the session's whole life, as the practice server keeps one: what it loads
    // once a day (the participant directory) is loaded once however many operations it serves.
    host::TCustomCommunicationProviderComInstance& Provider();

private:
    THostOptions FOptions;
    std::shared_ptr<host::ITesselEventLogger> FConsoleLogger;
    std::shared_ptr<host::TDatabaseHost> FHost;
    std::unique_ptr<host::TLoadedModule> FModule;
    // Declared last: it must go before the module whose code it runs.
    std::unique_ptr<host::TCustomCommunicationProviderComInstance> FProvider;
};

} // namespace hostapp
