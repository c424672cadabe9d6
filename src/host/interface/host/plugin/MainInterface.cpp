/*
 * Supplies IAddressPlugin's batch operations by default. Each address goes through the
 * single-address operation in list order, so an exception stops the loop with the earlier
 * addresses done and the rest untouched. An empty list does nothing.
 */
#include "host/plugin/MainInterface.hpp"

namespace host {

IAddressPlugin::~IAddressPlugin() = default;

void IAddressPlugin::AssignAddressesToAssignment(const std::vector<std::int64_t>& addressIds,
                                                 std::int64_t assignmentId, int options) {
    for (const std::int64_t addressId : addressIds) {
        AssignAddressToAssignment(addressId, assignmentId, options);
    }
}

void IAddressPlugin::AttachMarkerToAddresses(const std::string& markerGuid,
                                             const std::vector<std::int64_t>& addressIds) {
    for (const std::int64_t addressId : addressIds) {
        AttachMarker(markerGuid, addressId);
    }
}
IMainInterface::~IMainInterface() = default;

} // namespace host
