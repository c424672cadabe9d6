#pragma once

#include "host/db/Database.hpp"
#include "host/plugin/MainInterface.hpp"

#include <memory>
#include <string>
#include <vector>

namespace host {

// The host's address plug-in on the host database: which assignments an address belongs to and which markers
// it carries. Assigning or marking twice changes nothing.
class HOST_API TDatabaseAddressPlugin : public IAddressPlugin {
public:
    explicit TDatabaseAddressPlugin(std::shared_ptr<db::TDatabase> database);

    void AssignAddressToAssignment(std::int64_t addressId, std::int64_t assignmentId, int options) override;
    void AttachMarker(const std::string& markerGuid, std::int64_t addressId) override;
    void AssignAddressesToAssignment(const std::vector<std::int64_t>& addressIds, std::int64_t assignmentId,
                                     int options) override;
    void AttachMarkerToAddresses(const std::string& markerGuid,
                                 const std::vector<std::int64_t>& addressIds) override;

    // The assignment ids of an address, ascending.
    std::vector<std::int64_t> AssignmentsOf(std::int64_t addressId) const;
    // The marker GUIDs of an address, in text order.
    std::vector<std::string> MarkersOf(std::int64_t addressId) const;

private:
    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host
