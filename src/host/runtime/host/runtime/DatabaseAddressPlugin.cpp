#include "host/runtime/DatabaseAddressPlugin.hpp"

namespace host {

TDatabaseAddressPlugin::TDatabaseAddressPlugin(std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)) {}

void TDatabaseAddressPlugin::AssignAddressToAssignment(std::int64_t addressId, std::int64_t assignmentId,
                                                       int options) {
    FDatabase->Execute("INSERT INTO adrpro_address_assignments (address_id, assignment_id, options) "
                       "VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                       {addressId, assignmentId, static_cast<std::int64_t>(options)});
}

void TDatabaseAddressPlugin::AttachMarker(const std::string& markerGuid, std::int64_t addressId) {
    FDatabase->Execute("INSERT INTO adrpro_address_markers (address_id, marker_guid) VALUES (?, ?) "
                       "ON CONFLICT DO NOTHING",
                       {addressId, markerGuid});
}

std::vector<std::int64_t> TDatabaseAddressPlugin::AssignmentsOf(std::int64_t addressId) const {
    std::vector<std::int64_t> assignments;
    for (const auto& row : FDatabase->Query("SELECT assignment_id FROM adrpro_address_assignments "
                                            "WHERE address_id = ? ORDER BY assignment_id",
                                            {addressId})) {
        assignments.push_back(db::AsInt64(row[0]));
    }
    return assignments;
}

std::vector<std::string> TDatabaseAddressPlugin::MarkersOf(std::int64_t addressId) const {
    std::vector<std::string> markers;
    for (const auto& row : FDatabase->Query(
             "SELECT marker_guid FROM adrpro_address_markers WHERE address_id = ? ORDER BY marker_guid",
             {addressId})) {
        markers.push_back(db::AsText(row[0]));
    }
    return markers;
}

} // namespace host
