/*
 * Tests TDatabaseAddressPlugin against each database backend that is available: assigning
 * addresses to an assignment, attaching a marker to addresses, and reading both back per address.
 * SetUp makes a fresh test database for each test and opens the plugin on it. The checks cover
 * repeated calls, which must not duplicate entries, and a bulk call whose id list is larger than
 * one statement takes.
 */
#include "TestSupport.hpp"
#include "host/runtime/DatabaseAddressPlugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The plugin is declared after the database, so it is destroyed first and never outlives the
// database it was opened on.
class AddressPlugin : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        // Skips the whole test when the backend is not available, before any database is made.
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FPlugin = std::make_unique<TDatabaseAddressPlugin>(FFile->Open());
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::unique_ptr<TDatabaseAddressPlugin> FPlugin;
};

TEST_P(AddressPlugin, AssignmentsAndMarkersBelongToTheirAddressAndRepeatingChangesNothing) {
    const std::string marker = "{416797CE-9A2C-47D4-B699-CD5E34E64BA4}";
    FPlugin->AssignAddressToAssignment(7, 30, 0);
    FPlugin->AssignAddressToAssignment(7, 12, 0);
    // Repeating the assignment of 7 to 30 must not add a second row, and AssignmentsOf returns 12
    // before 30 even though 30 was assigned first.
    FPlugin->AssignAddressToAssignment(7, 30, 0);
    FPlugin->AssignAddressToAssignment(8, 30, 0);
    FPlugin->AttachMarker(marker, 7);
    FPlugin->AttachMarker(marker, 7);

    EXPECT_THAT(FPlugin->AssignmentsOf(7), ElementsAre(12, 30));
    EXPECT_THAT(FPlugin->AssignmentsOf(8), ElementsAre(30));
    EXPECT_THAT(FPlugin->MarkersOf(7), ElementsAre(marker));
    EXPECT_THAT(FPlugin->MarkersOf(8), IsEmpty());
}

// Many addresses at once, more than one statement takes, some of them given twice or assigned and marked
// before: each ends up assigned and marked once, and no other address is.
TEST_P(AddressPlugin, ManyAddressesAtOnceAreEachAssignedAndMarkedOnce) {
    const std::string marker = "{416797CE-9A2C-47D4-B699-CD5E34E64BA4}";
    std::vector<std::int64_t> ids;
    // 2500 ids, then 17 again as a duplicate within the same call.
    for (std::int64_t id = 1; id <= 2500; ++id) {
        ids.push_back(id);
    }
    ids.push_back(17);
    // Address 1200 is assigned and 2500 is marked beforehand, so the bulk calls meet rows that
    // already exist.
    FPlugin->AssignAddressToAssignment(1200, 30, 0);
    FPlugin->AttachMarker(marker, 2500);
    FPlugin->AssignAddressesToAssignment(ids, 30, 0);
    FPlugin->AttachMarkerToAddresses(marker, ids);
    // An empty list must change nothing and must not fail.
    FPlugin->AttachMarkerToAddresses(marker, {});

    for (const std::int64_t id : {std::int64_t{1}, std::int64_t{17}, std::int64_t{1000}, std::int64_t{1001},
                                  std::int64_t{1200}, std::int64_t{2500}}) {
        EXPECT_THAT(FPlugin->AssignmentsOf(id), ElementsAre(30)) << id;
        EXPECT_THAT(FPlugin->MarkersOf(id), ElementsAre(marker)) << id;
    }
    // 2501 lies just past the last id, so nothing may have spilled beyond the list.
    EXPECT_THAT(FPlugin->AssignmentsOf(2501), IsEmpty());
    EXPECT_THAT(FPlugin->MarkersOf(2501), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, AddressPlugin,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
