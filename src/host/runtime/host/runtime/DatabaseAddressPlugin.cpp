/*
 * Stores address assignments and markers in two host database tables. Every insert ends in ON
 * CONFLICT DO NOTHING, so a repeated assignment or marker leaves the existing row as it is. The
 * single-address methods write one row each. The batch methods pass their id list to
 * InsertForEach, which builds multi-row INSERT statements of at most RowsPerStatement rows each.
 * AssignmentsOf and MarkersOf read the rows back by address id, sorted.
 */
#include "host/runtime/DatabaseAddressPlugin.hpp"

#include <algorithm>

namespace host {

namespace {

// Rows per statement: a few thousand values, far below the bound parameters both back ends take.
constexpr std::size_t RowsPerStatement = 1000;

// Inserts one row per address id, the id first and then `others`, a statement for each slice of ids.
void InsertForEach(db::TDatabase& database, const std::string& head,
                   const std::vector<std::int64_t>& addressIds, const std::vector<db::TDbValue>& others) {
    // Builds one placeholder group: a mark for the id, then one per value in others. With two
    // others it is "(?, ?, ?)".
    std::string marks = "(?";
    for (std::size_t i = 0; i < others.size(); ++i) {
        marks += ", ?";
    }
    marks += ")";
    // Works through the ids in slices of RowsPerStatement: 2500 ids give statements of 1000, 1000
    // and 500 rows. An empty id list runs no statement at all.
    for (std::size_t first = 0; first < addressIds.size(); first += RowsPerStatement) {
        const std::size_t last = std::min(addressIds.size(), first + RowsPerStatement);
        std::string sql = head + " VALUES ";
        std::vector<db::TDbValue> parameters;
        // Each row binds the id plus every value of others: 1000 rows with two others take 3000
        // parameters.
        parameters.reserve((last - first) * (others.size() + 1));
        for (std::size_t i = first; i < last; ++i) {
            // Groups are separated by commas; the first group of each slice has no leading comma.
            sql += (i == first ? "" : ", ") + marks;
            parameters.emplace_back(addressIds[i]);
            // Every row repeats the same others after its own id, so head must list the id column
            // first and the other columns in the order of others.
            parameters.insert(parameters.end(), others.begin(), others.end());
        }
        // A row that conflicts is skipped, and the other rows of the slice are still inserted.
        database.Execute(sql + " ON CONFLICT DO NOTHING", parameters);
    }
}

} // namespace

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

void TDatabaseAddressPlugin::AssignAddressesToAssignment(const std::vector<std::int64_t>& addressIds,
                                                         std::int64_t assignmentId, int options) {
    // The parameter order is address id, assignment id, options, matching the column list given
    // here.
    InsertForEach(*FDatabase, "INSERT INTO adrpro_address_assignments (address_id, assignment_id, options)",
                  addressIds, {assignmentId, static_cast<std::int64_t>(options)});
}

void TDatabaseAddressPlugin::AttachMarkerToAddresses(const std::string& markerGuid,
                                                     const std::vector<std::int64_t>& addressIds) {
    InsertForEach(*FDatabase, "INSERT INTO adrpro_address_markers (address_id, marker_guid)", addressIds,
                  {markerGuid});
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
