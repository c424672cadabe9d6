/*
 * Sets up one run of the host. The constructor opens or creates the host database, making private
 * folders first for a file location. It wraps the database with a console event logger in a
 * database host and, if asked, installs the MediPort simulator COM server with its state file.
 * DataModule loads the module once and keeps it, ProviderItem looks up the provider client in that
 * data module on each call, and Provider creates one instance and then keeps it. Library paths
 * come from the running executable: the folder above its own holds lib/.
 */
#include "HostSession.hpp"

#include "host/com/ComRuntime.hpp"
#include "host/core/Exception.hpp"
#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/platform/Platform.hpp"

#include <iostream>

namespace hostapp {

namespace {

// The libraries that belong to this program: in lib/ beside bin/, in the build tree and when installed.
std::filesystem::path LibraryFolder() {
    // The first parent_path drops the executable's file name and the second drops bin/, so
    // /opt/x/bin/host gives /opt/x/lib.
    return host::platform::ExecutablePath().parent_path().parent_path() / "lib";
}

// The MediPort simulator, a COM server installed beside the module.
std::filesystem::path SimulatedMediPortLibrary() {
    return LibraryFolder() / "medidata-mediport-simulator.so";
}

// Where the MediPort simulator keeps what it was sent and received between runs of the program.
std::filesystem::path SimulatedMediPortState(const std::string& databaseLocation) {
    // A server database has no file to sit beside, so the state file is named relative to the
    // working directory; a file database "data/h.db" gives "data/h.db.mediport-simulator.json".
    if (host::db::IsServerLocation(databaseLocation)) {
        return "medidata-mediport-simulator.json";
    }
    return databaseLocation + ".mediport-simulator.json";
}

// The folders a new SQLite database is put in are as private as the database itself.
std::shared_ptr<host::db::TDatabase> OpenDatabase(const std::string& location, host::db::TOpenMode mode) {
    // Folders are made only when a file database may be created; ExistingOnly and server locations
    // create none.
    if (mode == host::db::TOpenMode::CreateOrUpgrade && !host::db::IsServerLocation(location)) {
        host::platform::CreatePrivateDirectories(std::filesystem::path(location).parent_path());
    }
    return host::db::OpenHostDatabase(location, mode);
}

} // namespace

std::filesystem::path DefaultModulePath() {
    return LibraryFolder() / "MediDataProvider.so";
}

THostSession::THostSession(const THostOptions& options, host::db::TOpenMode mode)
    : THostSession(options, std::cout, mode) {}

// FConsoleLogger is built before FHost, which receives it, because members are initialised in
// declaration order and it is declared first.
THostSession::THostSession(const THostOptions& options, std::ostream& console, host::db::TOpenMode mode)
    : FOptions(options), FConsoleLogger(std::make_shared<host::TConsoleEventLogger>(console)),
      FHost(std::make_shared<host::TDatabaseHost>(OpenDatabase(options.DatabasePath, mode), FConsoleLogger)) {
    if (options.MediPortSimulator) {
        host::com::LoadComServer(SimulatedMediPortLibrary(),
                                 SimulatedMediPortState(options.DatabasePath).string());
    }
}

THostSession::~THostSession() = default;

host::TPluginBaseDataModule& THostSession::DataModule() {
    // The module is loaded only on the first call; later calls reuse FModule and return its data
    // module 0.
    if (!FModule) {
        const std::filesystem::path path =
            FOptions.ModulePath.empty() ? DefaultModulePath() : std::filesystem::path(FOptions.ModulePath);
        if (!std::filesystem::exists(path)) {
            throw host::Exception("The module library " + path.string() +
                                  " does not exist; give its path with --module");
        }
        // The module is handed the same shared host the session uses.
        FModule = std::make_unique<host::TLoadedModule>(path, FHost);
        FModule->Plugin().CreateDataModules();
        if (FModule->Plugin().DataModuleCount() == 0) {
            throw host::Exception("The module " + path.string() + " has no data module");
        }
    }
    return FModule->Plugin().DataModule(0);
}

host::TNxCommunicationProviderItem& THostSession::ProviderItem() {
    // Looked up again on every call rather than kept; only the first provider of the client found
    // is used.
    auto* client = host::FindComponentOfType<host::TCRMEDocumentCommunicationProviderClient>(DataModule());
    if (client == nullptr || client->ProviderCount() == 0) {
        throw host::Exception("The module offers no communication provider");
    }
    return client->CommProviders(0);
}

host::TCustomCommunicationProviderComInstance& THostSession::Provider() {
    // Created on the first call; every later call returns this same instance.
    if (!FProvider) {
        FProvider = ProviderItem().CreateProviderInstance();
    }
    return *FProvider;
}

} // namespace hostapp
