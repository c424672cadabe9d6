/*
 * Tests, once on SQLite and once on PostgreSQL, how a participant directory read page by page from
 * a scripted TLS server is stored as a snapshot and read back. The fixture points the module's
 * base URL at the server and then either connects the instance (LoadFrom) or asks it for a load
 * (SyncFrom), which raises what failed. Stored state is checked through the module's directory
 * text and summary, the snapshot stamp, and the host_datastore rows under ParticipantDirectoryGUID
 * whose variant starts with "page:" or "records:". The write time of each row shows whether a
 * later load wrote it again. The cases cover a complete load, failed loads keeping the last
 * complete directory, reloads, unchanged pages, another process reading the store, and two writers
 * racing.
 */
#include "BoxProviderSupport.hpp"
#include "host/core/Clock.hpp"
#include "module/_MediPortExceptions.hpp"

#include <gmock/gmock.h>
#include <map>
#include <optional>
#include <tuple>

namespace medidata::test {
namespace {

namespace json = boost::json;
using host::test::TScriptedTlsServer;

// Two pages of a directory with the odd members a Box may send: they are stored as they came, and elements
// that are no participant objects are left out.
const std::string FirstPage =
    R"([{"glnReceiver":"7601000000001","name":"Kasse A","bagNumber":1001,"lawTypes":["KVG","VVG"]},
        {"glnReceiver":"7601000000002","name":"Kasse B","bagNumber":"unbekannt","extra":{"seit":[2020,null]}}])";
// 17 and "text" are not objects, so the only participant of this page is the one in the middle.
const std::string SecondPage = R"([17, {"glnReceiver":"7601000000003","name":"Zürcher Kasse"}, "text"])";
// What FirstPage followed by SecondPage leave once the non-objects are dropped, with
// "bagNumber":"unbekannt" and "extra" kept as they came.
const std::string ThreeParticipants =
    R"([{"glnReceiver":"7601000000001","name":"Kasse A","bagNumber":1001,"lawTypes":["KVG","VVG"]},
        {"glnReceiver":"7601000000002","name":"Kasse B","bagNumber":"unbekannt","extra":{"seit":[2020,null]}},
        {"glnReceiver":"7601000000003","name":"Zürcher Kasse"}])";
const std::string OneParticipant = R"([{"glnReceiver":"7601000000003","name":"Zürcher Kasse"}])";
// The same participant as SecondPage's only object, with a town added, so the page's content
// differs while its participant stays the same.
const std::string SecondPageChanged =
    R"([{"glnReceiver":"7601000000003","name":"Zürcher Kasse","town":"Zürich"}])";
// Given as the first page's next link, so the load asks for a second page.
const std::string NextPageLink = "/md/ela/participants?limit=1000&offset=2";

// A page that is no JSON.
host::test::TScript MalformedPage() {
    // The answer stops in the middle of an object, so parsing it fails.
    return {host::test::ReadHead(), host::test::Send(JsonAnswer("[{\"glnReceiver\":"))};
}

class ParticipantSnapshot : public TBoxProviderFixture {
protected:
    // Here the load runs as part of connecting the instance, unlike SyncFrom below, which asks for
    // it directly.
    void LoadFrom(const TScriptedTlsServer& server) {
        FModule->SetMediDataBaseURL(server.Url("/md/"));
        Instance().ConnectBox();
    }

    // The load the practice asks for, which raises what failed.
    void SyncFrom(const TScriptedTlsServer& server) {
        FModule->SetMediDataBaseURL(server.Url("/md/"));
        Instance().LoadParticipantDirectory();
    }

    // Throws when nothing is stored, because an empty text is no JSON; tests that expect no
    // directory compare the raw text with "" instead.
    json::value StoredDirectory() const { return json::parse(FModule->ParticipantDirectory()); }

    // The stored entries of the directory whose variant starts with `prefix`, with the time each was written.
    std::map<std::string, std::string> StoredEntries(const std::string& prefix) const {
        // Reads the datastore table directly so that stored_at shows whether a variant was written
        // again by a later load.
        std::map<std::string, std::string> entries;
        for (const auto& row :
             FDatabase->Query("SELECT variant, stored_at FROM host_datastore WHERE guid = ?",
                              {std::string(ParticipantDirectoryGUID)})) {
            // The prefix separates page rows from record rows; other variants of the same GUID,
            // such as "connection" or "", are skipped.
            if (host::db::AsText(row[0]).starts_with(prefix)) {
                entries[host::db::AsText(row[0])] = host::db::AsText(row[1]);
            }
        }
        return entries;
    }
};

// What the module reads of a participant, member by member.
using TParticipantAnswers = std::tuple<std::vector<std::pair<TMemberKind, std::optional<std::string>>>,
                                       std::optional<std::int64_t>, bool, int>;

// Collects, for each record, the kind and scalar text of every participant member, its BAG number,
// whether it has law types and the index its GLN resolves to. Two lists can then be compared by
// what the module reads of them rather than by their JSON text.
std::vector<TParticipantAnswers> AnswersOf(const TMediDataPartnerList& list) {
    std::vector<TParticipantAnswers> answers;
    for (int i = 0; i < list.Count(); ++i) {
        const TJsonObject& record = *list.Items(i);
        std::vector<std::pair<TMemberKind, std::optional<std::string>>> members;
        for (int member = 0; member < ParticipantMemberCount; ++member) {
            const auto which = static_cast<TParticipantMember>(member);
            const std::optional<std::string_view> scalar = record.Scalar(which);
            members.emplace_back(record.Kind(which),
                                 scalar ? std::optional<std::string>(*scalar) : std::nullopt);
        }
        answers.emplace_back(members, record.BagNumber(), record.HasLawTypes(),
                             list.GetIndexOfGLN(record.Gln()));
    }
    return answers;
}

TEST_P(ParticipantSnapshot, ACompleteLoadStoresTheParticipantsInTheBoxsOrderWithItsLocalTime) {
    // Under this rule December is standard time, UTC+1, so the local time of the fixed clock is
    // written with +01:00.
    const host::test::TScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const host::TScopedClockOverride clock(host::ISO8601ToDate("2026-12-12T16:05:30.250+01:00"));
    // The first page's next link makes the load ask for the second script as its second page.
    TScriptedTlsServer server({ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPage)});
    LoadFrom(server);

    EXPECT_EQ(StoredDirectory(), (json::object{{"loaded", "2026-12-12T16:05:30.250+01:00"},
                                               {"participants", json::parse(ThreeParticipants)}}));
    // The summary counts participants, not pages: two from the first page plus one from the second
    // give 3.
    EXPECT_EQ(FModule->ParticipantDirectorySummary(),
              R"({"loaded":"2026-12-12T16:05:30.250+01:00","participants":3})");
    // The stamp tells another process whether the directory is today's for its settings, without holding
    // the settings themselves.
    const std::optional<TParticipantSnapshotStamp> stamp =
        ReadParticipantSnapshotStamp(*FHost->GetDataStore());
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->Loaded, host::ISO8601ToDate("2026-12-12T16:05:30.250+01:00"));
    // Only the form is checked, 64 lowercase hex digits, because the value comes from settings
    // this test does not fix.
    EXPECT_THAT(stamp->Fingerprint, testing::MatchesRegex("[0-9a-f]{64}"));
}

TEST_P(ParticipantSnapshot, ALoadThatFailsStoresNothingAndLeavesTheLastCompleteDirectory) {
    struct TCase {
        const char* What;
        std::vector<host::test::TScript> Pages;
    };
    // In the third case the link names the first request's own URL, so the page points at itself.
    const std::vector<TCase> cases{
        {"the second page is no JSON", {ParticipantPage(FirstPage, NextPageLink), MalformedPage()}},
        {"the first page is no JSON", {MalformedPage()}},
        {"a page names itself as the next one",
         {ParticipantPage(FirstPage, "/md/ela/participants?limit=1000")}},
    };
    // No complete directory exists yet; the instance is reset for each case so that one failed
    // load cannot affect the next.
    for (const TCase& failing : cases) {
        FInstance.reset();
        TScriptedTlsServer server(failing.Pages);
        EXPECT_THROW(SyncFrom(server), host::Exception) << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectory(), "") << failing.What;
        EXPECT_EQ(FModule->ParticipantDirectorySummary(), "") << failing.What;
    }

    // A complete one-participant load gives the baseline that the failures below must leave
    // untouched.
    TScriptedTlsServer complete({ParticipantPage(OneParticipant)});
    LoadFrom(complete);
    const std::string directory = FModule->ParticipantDirectory();
    const std::string summary = FModule->ParticipantDirectorySummary();
    ASSERT_EQ(json::parse(summary).at("participants"), 1);
    // This time the instance is not reset, so each failure hits a connected instance that holds a
    // complete directory.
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
    // Two scripts: the first is used by the connection's load, the second by the load asked for
    // afterwards.
    TScriptedTlsServer server({ParticipantPage(ThreeParticipants), ParticipantPage(OneParticipant)});
    LoadFrom(server);
    ASSERT_TRUE(Instance().Connected());
    ASSERT_EQ(json::parse(FModule->ParticipantDirectorySummary()).at("participants"), 3);

    Instance().LoadParticipantDirectory();
    // One connection per load: the asked-for load went to the server even though a directory was
    // already loaded.
    EXPECT_EQ(server.AcceptedConnections(), 2u);
    EXPECT_EQ(StoredDirectory().at("participants"), json::parse(OneParticipant));
    // The in-memory list follows the new directory as well, not only the stored text.
    EXPECT_EQ(Instance().PartnerList().Count(), 1);
}

// A load that brings the stored pages again writes none of them, only the time of the load; a page that
// changed is stored beside the unchanged ones, and the one it replaced is removed.
TEST_P(ParticipantSnapshot, ALoadOfTheSamePagesWritesNoneOfThemAndAChangedPageOnlyItself) {
    // A fixed clock at 8 o'clock today keeps all three loads, up to two hours apart, on the same
    // day, and makes each stored_at predictable.
    const host::TDateTime morning = host::Today() + std::chrono::hours(8);
    host::TScopedClockOverride clock(morning);
    // Two scripts per load: the same two pages twice, then the first page with the changed second
    // page.
    TScriptedTlsServer server({ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPage),
                               ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPage),
                               ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPageChanged)});
    SyncFrom(server);
    const std::map<std::string, std::string> first = StoredEntries("page:");
    // One page row and one records row for each of the two pages.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(StoredEntries("records:").size(), 2u);

    host::SetClockOverride(morning + std::chrono::hours(1));
    Instance().LoadParticipantDirectory();
    // The same variants with the same times: moving the clock an hour changed no page row.
    EXPECT_EQ(StoredEntries("page:"), first);
    EXPECT_EQ(StoredDirectory().at("participants"), json::parse(ThreeParticipants));
    // Only the load time follows the new clock.
    EXPECT_EQ(json::parse(FModule->ParticipantDirectorySummary()).at("loaded").as_string(),
              host::FormatLocalDateTime(morning + std::chrono::hours(1)));

    host::SetClockOverride(morning + std::chrono::hours(2));
    Instance().LoadParticipantDirectory();
    const std::map<std::string, std::string> changed = StoredEntries("page:");
    // Still two rows each, because the changed page replaced the old second page instead of being
    // added to it.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(StoredEntries("records:").size(), 2u);
    std::size_t kept = 0;
    // The unchanged first page keeps its earlier time, and the new variant carries the time of the
    // third load.
    for (const auto& [variant, storedAt] : changed) {
        if (first.contains(variant)) {
            EXPECT_EQ(storedAt, first.at(variant)) << "the unchanged page was written again";
            ++kept;
        } else {
            EXPECT_EQ(storedAt, host::FormatLocalDateTime(morning + std::chrono::hours(2)));
        }
    }
    EXPECT_EQ(kept, 1u);
    // The expected directory is FirstPage's two objects followed by the single changed
    // participant.
    json::array expected = json::parse(FirstPage).as_array();
    expected.push_back(json::parse(SecondPageChanged).as_array().at(0));
    EXPECT_EQ(StoredDirectory().at("participants"), expected);
}

// Another process takes the stored directory from the records beside its pages; records it cannot read, or a
// directory an earlier version stored as one text without them, are read from the text instead.
TEST_P(ParticipantSnapshot, AnotherProcessTakesTheStoredRecordsOrElseTheStoredText) {
    TScriptedTlsServer server({ParticipantPage(FirstPage, NextPageLink), ParticipantPage(SecondPage)});
    LoadFrom(server);
    // The reference answers, read from the list the live load built.
    const std::vector<TParticipantAnswers> loaded = AnswersOf(Instance().PartnerList());
    ASSERT_EQ(loaded.size(), 3u);
    host::IDataStore& store = *FHost->GetDataStore();

    struct TStep {
        const char* What;
        std::function<void()> Change;
    };
    // The steps run in order and each builds on the store the one before left: records as written,
    // then records overwritten, then records and pages removed with the text stored alone.
    const std::vector<TStep> steps{
        {"the records as stored", [] {}},
        {"records that are damaged",
         [&] {
             for (const auto& [variant, storedAt] : StoredEntries("records:")) {
                 // Replaces every records row with two bytes the records reader cannot take, so
                 // the read has to fall back to the stored text.
                 store.Put(ParticipantDirectoryGUID, variant, host::TBytes{1, 0xFF});
             }
         }},
        {"the text an earlier version stored",
         [&] {
             const std::string text = FModule->ParticipantDirectory();
             for (const char* prefix : {"records:", "page:"}) {
                 for (const auto& [variant, storedAt] : StoredEntries(prefix)) {
                     store.Remove(ParticipantDirectoryGUID, variant);
                 }
             }
             // The "connection" entry holds the stamp as a JSON object; it is stored again without
             // its "digest" and "pages" members.
             host::TDataStreamWrapper entry(store.Get(ParticipantDirectoryGUID, "connection")->GetContent());
             json::object stamp = json::parse(host::StringOf(host::StreamToRawByteString(entry))).as_object();
             stamp.erase("digest");
             stamp.erase("pages");
             store.Put(ParticipantDirectoryGUID, "connection", host::BytesOf(json::serialize(stamp)));
             // The whole directory is stored as one text under the empty variant.
             store.Put(ParticipantDirectoryGUID, "", host::BytesOf(text));
         }},
    };
    for (const TStep& step : steps) {
        step.Change();
        // A fresh instance stands for the other process; since the server still counts two
        // connections, nothing was fetched again and the directory came from the store.
        FInstance.reset();
        Instance().ConnectBox();
        EXPECT_EQ(server.AcceptedConnections(), 2u) << step.What << ": loaded again";
        EXPECT_EQ(AnswersOf(Instance().PartnerList()), loaded) << step.What;
        EXPECT_EQ(StoredDirectory().at("participants"), json::parse(ThreeParticipants)) << step.What;
    }
}

// Two loads at once: the one that completes first removes the pages no directory names, among them those of
// the other load, which then does not complete; the directory stored stays whole.
TEST_P(ParticipantSnapshot, ALoadWhosePagesAnotherLoadRemovedDoesNotComplete) {
    // Two writers on the same host each add a page; the faster completes first and removes the
    // pages no directory names, among them the slower one's page, so the slower one's Complete
    // throws.
    TMediDataPartnerList three;
    three.AddPage(json::parse(ThreeParticipants).as_array());
    TMediDataPartnerList one;
    one.AddPage(json::parse(OneParticipant).as_array());
    TParticipantSnapshotWriter slower(*FHost);
    TParticipantSnapshotWriter faster(*FHost);
    // Each writer gets the page's JSON together with the last page of a list built from the same
    // array.
    slower.AddPage(json::parse(ThreeParticipants).as_array(), three.LastPage());
    faster.AddPage(json::parse(OneParticipant).as_array(), one.LastPage());
    faster.Complete(host::Now(), "fingerprint");
    EXPECT_THROW(slower.Complete(host::Now(), "fingerprint"), EMediPortException);
    EXPECT_EQ(StoredDirectory().at("participants"), json::parse(OneParticipant));
    // Only the faster writer's page is left.
    EXPECT_EQ(StoredEntries("page:").size(), 1u);
}

// Every test of the suite runs once per database backend.
INSTANTIATE_TEST_SUITE_P(Backends, ParticipantSnapshot,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
