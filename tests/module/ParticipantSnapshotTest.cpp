#include "BoxProviderSupport.hpp"
#include "host/core/Clock.hpp"

#include <gmock/gmock.h>

namespace medidata::test {
namespace {

namespace json = boost::json;
using host::test::TScriptedTlsServer;

// Two pages of a directory with the odd members a Box may send: they are stored as they came, and elements
// that are no participant objects are left out.
const std::string FirstPage =
    R"([{"glnReceiver":"7601000000001","name":"Kasse A","bagNumber":1001,"lawTypes":["KVG","VVG"]},
        {"glnReceiver":"7601000000002","name":"Kasse B","bagNumber":"unbekannt","extra":{"seit":[2020,null]}}])";
const std::string SecondPage = R"([17, {"glnReceiver":"7601000000003","name":"Zürcher Kasse"}, "text"])";
const std::string ThreeParticipants =
    R"([{"glnReceiver":"7601000000001","name":"Kasse A","bagNumber":1001,"lawTypes":["KVG","VVG"]},
        {"glnReceiver":"7601000000002","name":"Kasse B","bagNumber":"unbekannt","extra":{"seit":[2020,null]}},
        {"glnReceiver":"7601000000003","name":"Zürcher Kasse"}])";
const std::string OneParticipant = R"([{"glnReceiver":"7601000000003","name":"Zürcher Kasse"}])";
const std::string NextPageLink = "/md/ela/participants?limit=1000&offset=2";

// A page that is no JSON.
host::test::TScript MalformedPage() {
    return {host::test::ReadHead(), host::test::Send(JsonAnswer("[{\"glnReceiver\":"))};
}

class ParticipantSnapshot : public TBoxProviderFixture {
protected:
    void LoadFrom(const TScriptedTlsServer& server) {
        FModule->SetMediDataBaseURL(server.Url("/md/"));
        Instance().ConnectBox();
    }

    // The load the practice asks for, which raises what failed.
    void SyncFrom(const TScriptedTlsServer& server) {
        FModule->SetMediDataBaseURL(server.Url("/md/"));
        Instance().LoadParticipantDirectory();
    }

    json::value StoredDirectory() const { return json::parse(FModule->ParticipantDirectory()); }
};

TEST_P(ParticipantSnapshot, ACompleteLoadStoresTheParticipantsInTheBoxsOrderWithItsLocalTime) {
    const host::test::TScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const host::TScopedClockOverride clock(host::ISO8601ToDate("2026-12-12T16:05:30.250+01:00"));
    TScriptedTlsServer server({ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPage)});
    LoadFrom(server);

    EXPECT_EQ(StoredDirectory(), (json::object{{"loaded", "2026-12-12T16:05:30.250+01:00"},
                                               {"participants", json::parse(ThreeParticipants)}}));
    EXPECT_EQ(FModule->ParticipantDirectorySummary(),
              R"({"loaded":"2026-12-12T16:05:30.250+01:00","participants":3})");
    // The stamp tells another process whether the directory is today's for its settings, without holding
    // the settings themselves.
    const std::optional<TParticipantSnapshotStamp> stamp =
        ReadParticipantSnapshotStamp(*FHost->GetDataStore());
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->Loaded, host::ISO8601ToDate("2026-12-12T16:05:30.250+01:00"));
    EXPECT_THAT(stamp->Fingerprint, testing::MatchesRegex("[0-9a-f]{64}"));
}

TEST_P(ParticipantSnapshot, ALoadThatFailsStoresNothingAndLeavesTheLastCompleteDirectory) {
    struct TCase {
        const char* What;
        std::vector<host::test::TScript> Pages;
    };
    const std::vector<TCase> cases{
        {"the second page is no JSON", {ParticipantPage(FirstPage, NextPageLink), MalformedPage()}},
        {"the first page is no JSON", {MalformedPage()}},
        {"a page names itself as the next one",
         {ParticipantPage(FirstPage, "/md/ela/participants?limit=1000")}},
    };
    for (const TCase& failing : cases) {
        FInstance.reset();
        TScriptedTlsServer server(failing.Pages);
        EXPECT_THROW(SyncFrom(server), host::Exception) << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectory(), "") << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectorySummary(), "") << failing.What;
    }

    TScriptedTlsServer complete({ParticipantPage(OneParticipant)});
    LoadFrom(complete);
    const std::string directory = FModule->ParticipantDirectory();
    const std::string summary = FModule->ParticipantDirectorySummary();
    ASSERT_EQ(json::parse(summary).at("participants"), 1);
    for (const TCase& failing : cases) {
        TScriptedTlsServer server(failing.Pages);
        EXPECT_THROW(SyncFrom(server), host::Exception) << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectory(), directory) << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectorySummary(), summary) << failing.What;
    }
}

// The practice asks for a load: it comes even when today's directory is loaded already, and replaces the
// stored one.
TEST_P(ParticipantSnapshot, AnAskedForLoadReloadsAConnectedInstanceAndReplacesTheStoredDirectory) {
    TScriptedTlsServer server({ParticipantPage(ThreeParticipants), ParticipantPage(OneParticipant)});
    LoadFrom(server);
    ASSERT_TRUE(Instance().Connected());
    ASSERT_EQ(json::parse(FModule->ParticipantDirectorySummary()).at("participants"), 3);

    Instance().LoadParticipantDirectory();
    EXPECT_EQ(server.AcceptedConnections(), 2u);
    EXPECT_EQ(StoredDirectory().at("participants"), json::parse(OneParticipant));
    EXPECT_EQ(Instance().PartnerList().Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ParticipantSnapshot,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
