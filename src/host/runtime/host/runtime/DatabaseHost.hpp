#pragma once

#include "host/core/Api.hpp"
#include "host/plugin/MainInterface.hpp"

#include <memory>
#include <string>

namespace host {

// The host's services kept in one host database: settings, data store, event log (also shown on a console
// logger when one is given) and the address plug-in's assignments and markers.
class HOST_API TDatabaseHost : public IMainInterface {
public:
    TDatabaseHost(std::shared_ptr<db::TDatabase> database, std::shared_ptr<ITesselEventLogger> consoleLogger);
    ~TDatabaseHost() override;

    std::shared_ptr<IGlobalSettings> GetGlobalSettings() override { return FSettings; }
    std::shared_ptr<IDataStore> GetDataStore() override { return FDataStore; }
    std::shared_ptr<db::TDatabase> GetDatabase() override { return FDatabase; }
    std::shared_ptr<ITesselEventLogger> GetEventLogger() override { return FEventLogger; }
    std::shared_ptr<IAddressPlugin> GetAddressPlugin() override { return FAddressPlugin; }

private:
    std::shared_ptr<db::TDatabase> FDatabase;
    std::shared_ptr<IGlobalSettings> FSettings;
    std::shared_ptr<IDataStore> FDataStore;
    std::shared_ptr<ITesselEventLogger> FEventLogger;
    std::shared_ptr<IAddressPlugin> FAddressPlugin;
};

} // namespace host
