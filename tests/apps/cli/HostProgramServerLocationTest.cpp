#include "HostProgramFixture.hpp"
#include "TestSupport.hpp"
#include "host/db/HostSchema.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;
using ::testing::Not;

// Where a "postgresql://user@/database?host=...&port=..." URI can carry a password.
std::string InUserInformation(std::string uri, const std::string& password) {
    return uri.insert(uri.find('@'), ":" + password);
}
std::string AsFirstParameter(std::string uri, const std::string& password) {
    return uri.insert(uri.find('?') + 1, "password=" + password + "&");
}
std::string AsLaterParameter(std::string uri, const std::string& password) {
    return uri + "&password=" + password;
}

const struct TPasswordPlace {
    const char* Name;
    std::string (*Place)(std::string uri, const std::string& password);
    std::string Written;
    std::string Meant; // after percent-decoding
} PasswordPlaces[] = {
    {"user information", InUserInformation, "Ui-Pass-1", "Ui-Pass-1"},
    {"percent-encoded user information", InUserInformation, "Ui%40Pass%2F2", "Ui@Pass/2"},
    {"first query parameter", AsFirstParameter, "Qp-Pass-3", "Qp-Pass-3"},
    {"query parameter among others", AsLaterParameter, "Qp%26Pass%3D4", "Qp&Pass=4"},
};

void ExpectNoPassword(const host::test::TCommandRun& run, const TPasswordPlace& place) {
    for (const std::string& password : {place.Written, place.Meant}) {
        EXPECT_THAT(run.Out, Not(HasSubstr(password)));
        EXPECT_THAT(run.Err, Not(HasSubstr(password)));
    }
}

TEST_F(THostProgramTest, AServerThatCannotBeReachedIsNamedWithoutThePassword) {
    const std::string noServer = "postgresql://medidata@/host?host=" + FDirectory + "&port=1";
    for (const auto& place : PasswordPlaces) {
        SCOPED_TRACE(place.Name);
        FDatabasePath = place.Place(noServer, place.Written);
        const host::test::TCommandRun run = Run({"init"});
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_THAT(run.Err,
                    HasSubstr("Cannot connect to the host database " + place.Place(noServer, "***")));
        ExpectNoPassword(run, place);
    }
}

// A libpq connection string, or a URI with its scheme in capitals, names a server: no SQLite file is made
// whose name holds the password, and the password is masked where it stands and nowhere else.
TEST_F(THostProgramTest, ConnectionStringsAndCapitalSchemesAreServerLocations) {
    for (const std::string& location :
         {"host=" + FDirectory + " port=1 dbname=host password=Sekret-9",
          "POSTGRESQL://medidata:Sekret-9@/host?host=" + FDirectory + "&port=1"}) {
        SCOPED_TRACE(location);
        FDatabasePath = location;
        const host::test::TCommandRun run = Run({"init"});
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_THAT(run.Err, HasSubstr("Cannot connect to the host database"));
        EXPECT_THAT(run.Err, Not(HasSubstr("Sekret-9")));
        EXPECT_THAT(run.Err, Not(HasSubstr("***ort")));
        for (const auto& entry : std::filesystem::directory_iterator(FDirectory)) {
            EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("Sekret")));
        }
    }
}

TEST_F(THostProgramTest, InitNamesTheServerDatabaseWithoutThePassword) {
    SKIP_UNLESS_AVAILABLE(host::db::TDbBackend::PostgreSQL);
    // The test cluster trusts its local users, so any password opens it.
    const host::test::TTestHostDatabase server(host::db::TDbBackend::PostgreSQL);
    for (const auto& place : PasswordPlaces) {
        SCOPED_TRACE(place.Name);
        FDatabasePath = place.Place(server.Location(), place.Written);
        const host::test::TCommandRun run = Run({"init"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, "host database " + place.Place(server.Location(), "***") +
                               " is ready (layout version " + std::to_string(host::db::CurrentSchemaVersion) +
                               ")\n");
        EXPECT_EQ(run.Err, "");
        ExpectNoPassword(run, place);
    }
}

} // namespace
