#pragma once

#include "host/core/Api.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/db/Database.hpp"
#include "host/log/EventLogger.hpp"
#include "host/settings/GlobalSettings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// The host's address and partner management as modules reach it.
class HOST_API IAddressPlugin {
public:
    virtual ~IAddressPlugin();
    virtual void AssignAddressToAssignment(std::int64_t addressId, std::int64_t assignmentId,
                                           int options) = 0;
    virtual void AttachMarker(const std::string& markerGuid, std::int64_t addressId) = 0;

    // Beyond the practice server's plug-in: the same for many addresses at once, which a server database
    // takes in a few statements instead of a round trip each. A host without them takes one address at a
    // time.
    virtual void AssignAddressesToAssignment(const std::vector<std::int64_t>& addressIds,
                                             std::int64_t assignmentId, int options);
    virtual void AttachMarkerToAddresses(const std::string& markerGuid,
                                         const std::vector<std::int64_t>& addressIds);
};

// What the host offers the plug-ins it loaded.
class HOST_API IMainInterface {
public:
    virtual ~IMainInterface();
    virtual std::shared_ptr<IGlobalSettings> GetGlobalSettings() = 0;
    virtual std::shared_ptr<IDataStore> GetDataStore() = 0;
    virtual std::shared_ptr<db::TDatabase> GetDatabase() = 0;
    virtual std::shared_ptr<ITesselEventLogger> GetEventLogger() = 0;
    // The address plug-in, or nullptr when the host runs without one.
    virtual std::shared_ptr<IAddressPlugin> GetAddressPlugin() = 0;
};

} // namespace host
