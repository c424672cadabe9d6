/*
 * Tests, once on SQLite and once on PostgreSQL, how the provider reads the participant directory
 * page by page and merges it into the host's address table adrpro_addresses_det. Paging follows
 * only the query of each next link on the module's own base URL, stays one page ahead of use and
 * stops at a fixed page limit or a self-link. Participants are matched to addresses by BAG number,
 * which takes over only the GLN, or by name, which takes over every field; the rest become new
 * addresses with the assignment and, for non-empty law types, a marker. The fixture writes and
 * reads address rows directly and connects to a one-page scripted server. The derived fixture
 * connects to a box simulator with its own PKI for directories of real size, and some tests also
 * bound the number of database statements.
 */
#include "BoxProviderSupport.hpp"
#include "box/_ParticipantPageReader.hpp"
#include "boxsim/BoxsimProcess.hpp"
#include "host/net/TrustStore.hpp"
#include "host/runtime/DatabaseAddressPlugin.hpp"
#include "simcommon/Participants.hpp"

#include <gmock/gmock.h>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace medidata::test {
namespace {

using host::test::TScriptedTlsServer;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The marker GUID the tests expect on new addresses whose lawTypes list is not empty; it is
// compared exactly as given.
constexpr const char* LawTypeMarker = "{416797CE-9A2C-47D4-B699-CD5E34E64BA4}";

// One row of the host's address table.
struct TAddress {
    // -1 stands for a row not yet written; AddAddress ignores it and the database assigns the id.
    std::int64_t Id = -1;
    // Empty is written and read as SQL NULL.
    std::optional<std::int64_t> BagNumber;
    std::string Gln;
    std::string Name;
    std::string Street;
    std::string Zip;
    std::string City;

    bool operator==(const TAddress&) const = default;
};

// Lets gtest print a whole row in failure messages, with "-" for a missing BAG number.
std::ostream& operator<<(std::ostream& out, const TAddress& address) {
    return out << "{" << address.Id << ", bag "
               << (address.BagNumber ? std::to_string(*address.BagNumber) : "-") << ", \"" << address.Gln
               << "\", \"" << address.Name << "\", \"" << address.Street << "\", \"" << address.Zip
               << "\", \"" << address.City << "\"}";
}

class PartnerDirectory : public TBoxProviderFixture {
protected:
    // Returns the id the database gave the new row, taken from the first column of the only result
    // row.
    std::int64_t AddAddress(const TAddress& address) {
        const host::db::TDbValue bag =
            address.BagNumber ? host::db::TDbValue(*address.BagNumber) : host::db::TDbValue();
        return host::db::AsInt64(
            FDatabase
                ->Query(
                    "INSERT INTO adrpro_addresses_det (bagnumber, pravelgln, companyname, adress, zip, city) "
                    "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                    {bag, address.Gln, address.Name, address.Street, address.Zip, address.City})
                .at(0)
                .at(0));
    }

    // Ordered by id, so rows come back in the order they were inserted and tests can check them by
    // position.
    std::vector<TAddress> Addresses() {
        std::vector<TAddress> addresses;
        for (const auto& row :
             FDatabase->Query("SELECT id, bagnumber, pravelgln, companyname, adress, zip, city "
                              "FROM adrpro_addresses_det ORDER BY id")) {
            TAddress address{host::db::AsInt64(row[0]), std::nullopt,
                             host::db::AsText(row[2]),  host::db::AsText(row[3]),
                             host::db::AsText(row[4]),  host::db::AsText(row[5]),
                             host::db::AsText(row[6])};
            // A NULL bagnumber leaves BagNumber empty.
            if (!host::db::IsNull(row[1])) {
                address.BagNumber = host::db::AsInt64(row[1]);
            }
            addresses.push_back(address);
        }
        return addresses;
    }

    // A new plugin over the same database on each call, used to read the assignments and markers
    // of an address.
    host::TDatabaseAddressPlugin Plugin() { return host::TDatabaseAddressPlugin(FDatabase); }

    // Connects the provider to a server that delivers `participants` as one page.
    void Synchronise(const std::string& participants) {
        // The server lives only inside this method, so the whole load has to finish within
        // ConnectBox.
        TScriptedTlsServer server({ParticipantPage(participants)});
        FModule->SetMediDataBaseURL(server.Url("/md/"));
        Instance().ConnectBox();
    }
};

TEST_P(PartnerDirectory, PagesFollowTheQueryOfTheNextLinkOnOurOwnBaseUrl) {
    // The first page links to another host and path, the second page is an object rather than an
    // array, and the third mixes non-objects with one participant.
    TScriptedTlsServer server({
        ParticipantPage(
            R"([{"glnReceiver":"7601000000001","name":"A"},{"glnReceiver":"7601000000002","name":"B"}])",
            "https://elsewhere.example/other/list?limit=1000&offset=2"),
        ParticipantPage(R"({"note":"an object, not a page of participants"})",
                        "/md/ela/participants?limit=1000&offset=4"),
        ParticipantPage(R"([1, "text", null, true, [], {"glnReceiver":"7601000000003","name":"C"}])"),
    });
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    Instance().ConnectBox();

    ASSERT_EQ(server.AcceptedConnections(), 3u);
    // The first request is the base URL's path plus "ela/participants?limit=1000".
    EXPECT_EQ(RequestLine(server.Head(0)), "GET /md/ela/participants?limit=1000 HTTP/1.1");
    EXPECT_EQ(RequestLine(server.Head(1)), "GET /md/ela/participants?limit=1000&offset=2 HTTP/1.1");
    EXPECT_EQ(RequestLine(server.Head(2)), "GET /md/ela/participants?limit=1000&offset=4 HTTP/1.1");

    const TMediDataPartnerList& list = Instance().PartnerList();
    // A and B from the first page, none from the object page, and C from the third.
    ASSERT_EQ(list.Count(), 3);
    for (const char* gln : {"7601000000001", "7601000000002", "7601000000003"}) {
        const int index = list.GetIndexOfGLN(gln);
        ASSERT_GE(index, 0) << gln;
        EXPECT_EQ(list.Items(index)->at("glnReceiver").as_string(), gln);
    }
    EXPECT_EQ(list.GetIndexOfGLN("7601000000004"), -1);
    // A GLN missing its last digit is not found, because the lookup compares the whole text.
    EXPECT_EQ(list.GetIndexOfGLN("760100000000"), -1);
    // One address is written for each participant.
    EXPECT_EQ(Addresses().size(), 3u);
}

// The next page is asked for while the one before is still at work, and no page further: a reader dropped
// half-way has asked for one page beyond those it handed out.
TEST_P(PartnerDirectory, PagesAreReadOneAheadOfTheirUseAndNoFurther) {
    TScriptedTlsServer server({
        ParticipantPage(R"([{"glnReceiver":"7601000000001","name":"A"}])", "/md/ela/participants?page=2"),
        ParticipantPage(R"([{"glnReceiver":"7601000000002","name":"B"}])", "/md/ela/participants?page=3"),
        ParticipantPage(R"([{"glnReceiver":"7601000000003","name":"C"}])"),
    });
    // A session built without the module, so the only requests reaching the server are the
    // reader's.
    const auto session = CreateMediDataSession(
        {server.Url("/md/"), "user", "password", "client", {}, {}, [](const auto&, const auto&) {}});
    {
        // The reader lives in this block, so it is destroyed before the connections are counted.
        TParticipantPageReader pages(*session);
        const std::optional<TParticipantPageText> first = pages.Next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->RelativeURL, "ela/participants?limit=1000");
        EXPECT_THAT(first->Body, HasSubstr("7601000000001"));
        // Two finished connections right after the first Next show that the second page was
        // fetched before anyone asked for it.
        ASSERT_TRUE(server.WaitForFinishedConnections(2))
            << "the second page is read while the first is used";
        // Time enough for a reader that reads further than one page ahead to ask for the third page.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // After the reader is gone the server has still accepted only two connections: the third page
    // was never requested.
    EXPECT_EQ(server.AcceptedConnections(), 2u);
}

TEST_P(PartnerDirectory, ASharedGlnIndexesTheLaterPositionAndAMissingGlnTheEmptyText) {
    Synchronise(R"([{"glnReceiver":"7601000000001","name":"A"},{"glnReceiver":"7601000000001","name":"B"},
                    {"name":"no GLN"}])");
    const TMediDataPartnerList& list = Instance().PartnerList();
    ASSERT_EQ(list.Count(), 3);
    // The last index holding a glnReceiver is the later of the two participants sharing
    // "7601000000001", since the third has no GLN.
    int later = -1;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Items(i)->contains("glnReceiver")) {
            later = i;
        }
    }
    EXPECT_EQ(list.GetIndexOfGLN("7601000000001"), later);
    // A participant without glnReceiver is indexed under the empty text.
    const int withoutGln = list.GetIndexOfGLN("");
    ASSERT_GE(withoutGln, 0);
    EXPECT_EQ(list.Items(withoutGln)->at("name").as_string(), "no GLN");
}

TEST_P(PartnerDirectory, AFailingPageKeepsAndSynchronisesThePagesReadBeforeIt) {
    // The second script answers 200 OK with a body that stops mid-object.
    TScriptedTlsServer server({
        ParticipantPage(R"([{"glnReceiver":"7601000000001","name":"A"}])",
                        "/md/ela/participants?limit=1000&p=2"),
        {host::test::ReadHead(), host::test::Send(JsonAnswer("[{\"glnReceiver\":", {}, "200 OK"))},
    });
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    try {
        Instance().LoadParticipantDirectory();
        FAIL() << "a cut page was taken";
    } catch (const host::Exception& error) {
        // The error carries the URL of the failing page after a CRLF.
        EXPECT_THAT(error.Message(),
                    HasSubstr("\r\nURL: " + server.Url("/md/ela/participants?limit=1000&p=2")));
    }
    // No complete directory yet: the pages read count beside one that may come, until a load completes.
    EXPECT_EQ(Instance().PartnerList().Count(), 0);
    // The GLN of the page read before the failure counts as known, although the partner list is
    // empty.
    EXPECT_TRUE(Instance().IsKnownPartnerGLN("7601000000001"));
    EXPECT_FALSE(Instance().IsKnownPartnerGLN("7601000000002"));
    // The page read before the failure has already been written to the address table.
    ASSERT_EQ(Addresses().size(), 1u);
    EXPECT_EQ(Addresses()[0].Gln, "7601000000001");
}

// The same failure at an operation stops nothing: without any complete directory no receiver is refused for
// it, and the Box decides.
TEST_P(PartnerDirectory, AFailingPageAtAnOperationStopsNothing) {
    TScriptedTlsServer server({
        ParticipantPage(R"([{"glnReceiver":"7601000000001","name":"A"}])",
                        "/md/ela/participants?limit=1000&p=2"),
        {host::test::ReadHead(), host::test::Send(JsonAnswer("[{\"glnReceiver\":", {}, "200 OK"))},
    });
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    // At connection the failed load raises nothing, and the instance still ends up connected.
    EXPECT_NO_THROW(Instance().ConnectBox());
    EXPECT_TRUE(Instance().Connected());
    // A GLN that no page named is not refused, since no complete directory exists.
    EXPECT_NO_THROW(Instance().CheckReceiverGLN("7601000000002"));
    EXPECT_EQ(Addresses().size(), 1u);
    EXPECT_EQ(FModule->ParticipantDirectory(), "") << "nothing incomplete is stored";
}

// Of two participants with one BAG number, the later the Box delivered gives its GLN to the address of that
// number, whichever of the two comes first on the page.
TEST_P(PartnerDirectory, OfTwoParticipantsWithOneBagNumberTheLaterOnThePageGivesTheGln) {
    // Both orders are run, so the result cannot depend on which GLN sorts first.
    for (const auto& [earlier, later] :
         {std::pair{"7601000000001", "7601000000002"}, std::pair{"7601000000002", "7601000000001"}}) {
        // Each round starts from one address with BAG 1001 and a fresh instance, so the previous
        // round's load leaves nothing behind.
        FDatabase->Execute("DELETE FROM adrpro_addresses_det");
        const std::int64_t id = AddAddress({-1, 1001, "", "Meine Kasse", "", "", ""});
        FInstance.reset();
        Synchronise(std::string(R"([{"glnReceiver":")") + earlier + R"(","bagNumber":1001,"name":"Erste"},)" +
                    R"({"glnReceiver":")" + later + R"(","bagNumber":1001,"name":"Zweite"}])");
        const std::vector<TAddress> addresses = Addresses();
        ASSERT_FALSE(addresses.empty());
        // The address keeps its id and name; only its GLN becomes the later participant's.
        EXPECT_EQ(addresses[0], (TAddress{id, 1001, later, "Meine Kasse", "", "", ""})) << later;
    }
}

// A directory whose pages keep linking on pages in a circle: after 1,000 pages the load stops with a clear
// error, reads no further page and stores nothing.
TEST_P(PartnerDirectory, AThousandLinkedPagesAreTheMostALoadReads) {
    std::vector<host::test::TScript> pages;
    // Each page links to the next one, so the last served page links to one beyond the limit,
    // which is never scripted.
    for (int page = 1; page <= MaxListPages; ++page) {
        // 7601000100000 + page gives each page its own GLN.
        pages.push_back(ParticipantPage(R"([{"glnReceiver":")" + std::to_string(7601000100000 + page) +
                                            R"(","name":"Kasse )" + std::to_string(page) + R"("}])",
                                        "/md/ela/participants?limit=1000&page=" + std::to_string(page + 1)));
    }
    TScriptedTlsServer server(std::move(pages));
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    try {
        Instance().LoadParticipantDirectory();
        FAIL() << "a directory of more than " << MaxListPages << " pages was taken";
    } catch (const EMediPortException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("The participant directory has more than 1000 pages"));
        // The message names the link the load refused to follow, page=1001.
        EXPECT_THAT(error.Message(),
                    HasSubstr("\r\nURL: " + server.Url("/md/ela/participants?limit=1000&page=1001")));
    }
    // Waiting for every connection to finish before counting makes a late extra request show up.
    ASSERT_TRUE(server.WaitForFinishedConnections(MaxListPages));
    EXPECT_EQ(server.AcceptedConnections(), static_cast<std::size_t>(MaxListPages));
    EXPECT_EQ(FModule->ParticipantDirectory(), "");
}

TEST_P(PartnerDirectory, ANextLinkToThePageJustReadIsRefusedInsteadOfLoopingForever) {
    // Only the link's query counts, and it equals that of the page just read, so the link names
    // the same page although its host differs.
    TScriptedTlsServer server({ParticipantPage(R"([{"glnReceiver":"7601000000001","name":"A"}])",
                                               "https://box.example/md/ela/participants?limit=1000")});
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    EXPECT_THROW(Instance().LoadParticipantDirectory(), EMediPortException);
    // One connection: the self-link is refused before any second request.
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    // The participant of the page read before the refusal is still written.
    EXPECT_EQ(Addresses().size(), 1u);
}

TEST_P(PartnerDirectory, ABagNumberMatchTakesOverOnlyTheGln) {
    // An address that shares only the BAG number with the participant.
    const std::int64_t id = AddAddress({-1, 1001, "", "Meine Kasse", "Privatweg 1", "3000", "Bern"});
    Synchronise(R"([{"glnReceiver":"7601000000001","bagNumber":1001,"name":"Krankenkasse Helvetia",
                     "street":"Bahnhofstrasse 1","zipCode":"8001","town":"Zürich","lawTypes":["KVG"]}])");
    // Name, street, zip and city stay as they were; only the GLN is taken over.
    EXPECT_THAT(Addresses(), ElementsAre(TAddress{id, 1001, "7601000000001", "Meine Kasse", "Privatweg 1",
                                                  "3000", "Bern"}));
    // No marker, even though the participant has law types, because the address is matched, not
    // new.
    EXPECT_THAT(Plugin().MarkersOf(id), IsEmpty());
}

// A BAG number given as text matches no address by number; the participant is matched by name to
// the address without GLN, and every field is taken, the BAG number among them as the number 1001.
TEST_P(PartnerDirectory, ABagNumberGivenAsTextIsMatchedByNameAndWrittenWithTheRest) {
    const std::int64_t byBag = AddAddress({-1, 1001, "", "Andere Kasse", "", "", ""});
    const std::int64_t byName = AddAddress({-1, std::nullopt, "", "Krankenkasse Helvetia", "", "", ""});
    Synchronise(R"([{"glnReceiver":"7601000000001","bagNumber":"1001","name":"Krankenkasse Helvetia",
                     "street":"Bahnhofstrasse 1","zipCode":"8001","town":"Zürich"}])");
    EXPECT_THAT(Addresses(), ElementsAre(TAddress{byBag, 1001, "", "Andere Kasse", "", "", ""},
                                         TAddress{byName, 1001, "7601000000001", "Krankenkasse Helvetia",
                                                  "Bahnhofstrasse 1", "8001", "Zürich"}));
}

TEST_P(PartnerDirectory, ByNameEveryAddressWithTheGlnIsUpdatedElseTheFirstWithoutGlnElseANewOne) {
    // The first two addresses share both GLN and name with the participant Kasse A.
    const std::int64_t bothA = AddAddress({-1, std::nullopt, "7601000000001", "Kasse A", "alt", "", ""});
    const std::int64_t bothB = AddAddress({-1, std::nullopt, "7601000000001", "Kasse A", "", "", ""});
    // Two addresses named Kasse B without GLN; only the first should be taken.
    const std::int64_t emptyFirst = AddAddress({-1, std::nullopt, "", "Kasse B", "", "", ""});
    const std::int64_t emptySecond = AddAddress({-1, std::nullopt, "", "Kasse B", "", "", ""});
    // Named Kasse C but holding another GLN, so it is not taken and the participant Kasse C
    // becomes a new address.
    const std::int64_t otherGln = AddAddress({-1, std::nullopt, "7601000000099", "Kasse C", "", "", ""});
    Synchronise(
        R"([{"glnReceiver":"7601000000001","name":"Kasse A","street":"Weg 1","zipCode":"1000","town":"X"},
                    {"glnReceiver":"7601000000002","name":"Kasse B","street":"Weg 2","zipCode":"2000","town":"Y"},
                    {"glnReceiver":"7601000000003","name":"Kasse C","street":"Weg 3","zipCode":"3000","town":"Z",
                     "bagNumber":3003}])");
    const std::vector<TAddress> addresses = Addresses();
    ASSERT_EQ(addresses.size(), 6u);
    EXPECT_EQ(addresses[0],
              (TAddress{bothA, std::nullopt, "7601000000001", "Kasse A", "Weg 1", "1000", "X"}));
    EXPECT_EQ(addresses[1],
              (TAddress{bothB, std::nullopt, "7601000000001", "Kasse A", "Weg 1", "1000", "X"}));
    EXPECT_EQ(addresses[2],
              (TAddress{emptyFirst, std::nullopt, "7601000000002", "Kasse B", "Weg 2", "2000", "Y"}));
    EXPECT_EQ(addresses[3], (TAddress{emptySecond, std::nullopt, "", "Kasse B", "", "", ""}));
    EXPECT_EQ(addresses[4], (TAddress{otherGln, std::nullopt, "7601000000099", "Kasse C", "", "", ""}));
    // The new row's id is unknown beforehand, so it is taken from the result.
    EXPECT_EQ(addresses[5],
              (TAddress{addresses[5].Id, 3003, "7601000000003", "Kasse C", "Weg 3", "3000", "Z"}));
}

// Names are looked up and new addresses written in batches; a text made of what a list of values quotes or
// separates is still found and stored as it stands, and a name that only resembles another is not found.
TEST_P(PartnerDirectory, TextsWithQuotesSeparatorsAndBackslashesAreMatchedAndStoredAsTheyStand) {
    // Texts with quotes, backslashes, commas, braces, NULL, surrounding spaces, non-ASCII
    // characters, a newline, a tab and brackets.
    const std::vector<std::string> texts = {R"(Kasse "Nord")", R"(Back\slash\)", "A, B {C}",        "NULL",
                                            " Leer zeichen ",  "Zürich €",       "Zeile\nzwei\t[1]"};
    // Builds the JSON string literal of a text, with its escapes, for the participant list.
    const auto quoted = [](const std::string& text) {
        return boost::json::serialize(boost::json::string(text));
    };
    std::vector<TAddress> expected;
    std::string participants = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // 11 digits plus a two-digit number from 10 up give 13-digit GLNs, one per text.
        const std::string gln = "76010000000" + std::to_string(10 + i);
        expected.push_back({AddAddress({-1, std::nullopt, "", texts[i], "", "", ""}), std::nullopt, gln,
                            texts[i], "", "", ""});
        participants += R"({"glnReceiver":")" + gln + R"(","name":)" + quoted(texts[i]) + "},";
    }
    // Resembles Kasse "Nord" but has no quotes, so it must stay untouched.
    const std::int64_t lookalike = AddAddress({-1, std::nullopt, "", "Kasse Nord", "", "", ""});
    expected.push_back({lookalike, std::nullopt, "", "Kasse Nord", "", "", ""});
    // This participant has the same name as the first one, whose address the first participant
    // already takes, so it becomes a new address that holds four of the texts in its fields.
    participants += R"({"glnReceiver":"7601000000099","bagNumber":4711,"name":)" + quoted(texts[0]) +
                    R"(,"street":)" + quoted(texts[1]) + R"(,"zipCode":)" + quoted(texts[3]) + R"(,"town":)" +
                    quoted(texts[6]) + "}]";
    Synchronise(participants);
    const std::vector<TAddress> addresses = Addresses();
    // One row more than expected: the new address of the last participant.
    ASSERT_EQ(addresses.size(), expected.size() + 1);
    expected.push_back({addresses.back().Id, 4711, "7601000000099", texts[0], texts[1], texts[3], texts[6]});
    EXPECT_EQ(addresses, expected);
}

// An empty value on both sides proves nothing: a participant without GLN or without name takes over no
// address that merely shares the empty value with it.
TEST_P(PartnerDirectory, AParticipantWithoutGlnOrNameTakesOverNoAddressThatOnlySharesTheEmptyValue) {
    const std::int64_t unnamed = AddAddress({-1, std::nullopt, "", "", "Weg 9", "9000", "Ort"});
    const std::int64_t unnamedWithGln = AddAddress({-1, std::nullopt, "7601000000005", "", "", "", ""});
    // A GLN without name, an empty name without GLN, and a GLN that an address already carries but
    // without name.
    Synchronise(R"([{"glnReceiver":"7601000000004","town":"Neu"},
                    {"name":"","town":"Leer"},
                    {"glnReceiver":"7601000000005","town":"Basel"}])");
    const std::vector<TAddress> addresses = Addresses();
    // The participant with the empty name and no GLN writes no row.
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[0], (TAddress{unnamed, std::nullopt, "", "", "Weg 9", "9000", "Ort"}));
    // The address holding GLN 7601000000005 takes the town Basel.
    EXPECT_EQ(addresses[1], (TAddress{unnamedWithGln, std::nullopt, "7601000000005", "", "", "", "Basel"}));
    // The participant with GLN but without name does not take over the unnamed address and gets a
    // new one.
    EXPECT_EQ(addresses[2], (TAddress{addresses[2].Id, std::nullopt, "7601000000004", "", "", "", "Neu"}));
}

TEST_P(PartnerDirectory, NewAddressesGetTheAssignmentAndOnlyThoseWithLawTypesTheMarker) {
    struct TCase {
        std::int64_t AssignmentID;
        std::vector<std::int64_t> Assignments;
    };
    // Assignment id 0 is expected to assign nothing, 30 to assign 30; each round clears the table
    // and resets the instance so that every address is new.
    for (const TCase& assignment : {TCase{0, {}}, TCase{30, {30}}}) {
        FDatabase->Execute("DELETE FROM adrpro_addresses_det");
        FModule->SetPartnerAssignmentID(assignment.AssignmentID);
        FInstance.reset();
        Synchronise(R"([{"glnReceiver":"7601000000001","name":"Mit Gesetz","lawTypes":["KVG","VVG"]},
                        {"glnReceiver":"7601000000002","name":"Leere Liste","lawTypes":[]},
                        {"glnReceiver":"7601000000003","name":"Ohne Angabe"}])");
        const std::vector<TAddress> addresses = Addresses();
        ASSERT_EQ(addresses.size(), 3u);
        for (const TAddress& address : addresses) {
            EXPECT_EQ(Plugin().AssignmentsOf(address.Id), assignment.Assignments) << address;
            // Only the participant with a non-empty lawTypes list gets the marker; an empty list
            // or a missing one gets none.
            if (address.Name == "Mit Gesetz") {
                EXPECT_THAT(Plugin().MarkersOf(address.Id), ElementsAre(LawTypeMarker));
            } else {
                EXPECT_THAT(Plugin().MarkersOf(address.Id), IsEmpty()) << address;
            }
        }
    }
}

TEST_P(PartnerDirectory, OddMembersLeaveTheirFieldsAsTheyAre) {
    const std::int64_t id = AddAddress({-1, std::nullopt, "", "Kasse", "Weg 1", "1000", "Ort"});
    // street is null, zipCode an object, town an array and bagNumber text: none of them is a
    // usable value.
    Synchronise(R"([{"glnReceiver":"7601000000001","name":"Kasse","street":null,"zipCode":{"plz":"9"},
                     "town":["Ort"],"bagNumber":"unbekannt"}])");
    // The fields keep their stored values and the BAG number stays NULL, while the name match
    // still takes over the GLN.
    EXPECT_THAT(Addresses(),
                ElementsAre(TAddress{id, std::nullopt, "7601000000001", "Kasse", "Weg 1", "1000", "Ort"}));
}

TEST_P(PartnerDirectory, KnownBagNumbersCostOneQueryAndUnchangedAddressesNoWrite) {
    std::string participants = "[";
    // 300 addresses that already hold BAG numbers 1 to 300 and their 13-digit GLNs, against
    // participants with a different name.
    for (int bag = 1; bag <= 300; ++bag) {
        const std::string gln = "76010000" + std::to_string(10000 + bag);
        AddAddress({-1, bag, gln, "Kasse " + std::to_string(bag), "", "", ""});
        participants += std::string(bag > 1 ? "," : "") + R"({"glnReceiver":")" + gln + R"(","bagNumber":)" +
                        std::to_string(bag) + R"(,"name":"Anderer Name"})";
    }
    participants += "]";
    const auto before = FDatabase->StatementCount();
    Synchronise(participants);
    const auto statements = FDatabase->StatementCount() - before;
    // On top of the one query of the BAG phase: setting the base URL (its value and the count of settings
    // changes), the settings and certificate reads of the connection, the looks at the stored directory's
    // stamp, its variants and at a record of failed loads, the page stored (looked for, its text and its
    // records), then the summary and the stamp, and on PostgreSQL the lock of the synchronisation. None of
    // them grows with the participants.
    EXPECT_LE(statements, 20u) << "300 participants matched by BAG number";
    EXPECT_EQ(Addresses().size(), 300u);
    // The name stays as stored, because a BAG match takes over only the GLN, which is already
    // equal.
    EXPECT_EQ(Addresses()[0].Name, "Kasse 1") << "only the GLN is taken over by BAG number";
}

class PartnerDirectoryWithBoxsim : public PartnerDirectory {
protected:
    // Configures the provider for the simulator and loads its directory.
    void ConnectTo(const boxsim::test::TBoxsim& box, const boxsim::test::TPki& pki) {
        // The client certificate is stored as the module reads it, and the simulator's CA is
        // trusted for the connection.
        FHost->GetDataStore()->Put(CertificateGUID, "",
                                   host::BytesOf(boxsim::test::ReadFile(pki.ClientPfx())));
        FModule->SetMediDataCertPassword(boxsim::test::TPki::ClientPassword);
        FModule->SetMediDataUsername(boxsim::test::TBoxsim::Username);
        FModule->SetMediDataPassword(boxsim::test::TBoxsim::Password);
        FModule->SetMediDataClientID(boxsim::test::TBoxsim::ClientId);
        FModule->SetMediDataBaseURL(box.BaseUrl());
        host::SetAdditionalTrustedCertificates(boxsim::test::ReadFile(pki.Ca()));
        Instance().ConnectBox();
    }

    // A new certificate release makes the provider load the directory again.
    void Reload() {
        // Raising the release by one is what makes ConnectBox load the directory again.
        FModule->SetMediDataCertRelease(FModule->GetMediDataCertRelease() + 1);
        Instance().ConnectBox();
    }

    // The GLNs of the addresses that carry the law-type marker.
    std::multiset<std::string> MarkedGlns() {
        // A multiset, because several addresses may carry the same GLN.
        std::multiset<std::string> glns;
        for (const auto& row : FDatabase->Query("SELECT a.pravelgln FROM adrpro_address_markers m "
                                                "JOIN adrpro_addresses_det a ON a.id = m.address_id "
                                                "WHERE m.marker_guid = ?",
                                                {std::string(LawTypeMarker)})) {
            glns.insert(host::db::AsText(row[0]));
        }
        return glns;
    }
};

TEST_P(PartnerDirectoryWithBoxsim, TheSimulatorsDirectoryIsSynchronisedOnceAndASecondRunAddsNothing) {
    const host::test::TTempDir scratch;
    const boxsim::test::TPki pki(scratch);
    // The simulator serves 1500 generated participants.
    boxsim::test::TBoxsim box(pki, {"--participants", "1500"});
    ConnectTo(box, pki);
    const std::vector<TAddress> first = Addresses();
    EXPECT_EQ(Instance().PartnerList().Count(), 1500);
    EXPECT_EQ(first.size(), 1500u);
    const int index = Instance().PartnerList().GetIndexOfGLN(first[0].Gln);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Instance().PartnerList().Items(index)->at("name").as_string(), first[0].Name);

    Reload();
    // The second run leaves the address table exactly as the first one wrote it.
    EXPECT_EQ(Addresses(), first);
}

// A directory of real size over an address table that already knows some participants: every participant
// ends up as exactly one address, by its BAG number (only the GLN taken over), by its name without GLN (every
// field taken over) or as a new address with the marker; the other addresses stay as they are, and a second
// run changes nothing and asks the database a few times, not once per participant.
TEST_P(PartnerDirectoryWithBoxsim,
       ThirtyThousandParticipantsBecomeOneAddressEachAndASecondRunChangesNothing) {
    constexpr unsigned Count = 30000;
    // The same generated directory the simulator serves below, so the expected rows can be built
    // in advance.
    const simcommon::TParticipantDirectory directory = simcommon::TParticipantDirectory::Generate(Count);
    std::map<std::string, TAddress> expected;
    std::multiset<std::string> expectedMarked;
    std::vector<TAddress> others;
    // All prepared rows are written in one transaction.
    FDatabase->InTransaction([&] {
        for (unsigned i = 0; i < Count; ++i) {
            const boost::json::object& participant = directory.At(i).Record;
            const std::optional<std::int64_t> bag =
                participant.contains("bagNumber")
                    ? std::optional(participant.at("bagNumber").to_number<std::int64_t>())
                    : std::nullopt;
            const auto text = [&](const char* member) {
                return std::string(participant.at(member).as_string());
            };
            TAddress want{
                -1, bag, text("glnReceiver"), text("name"), text("street"), text("zipCode"), text("town")};
            // Every tenth participant with a BAG number gets an old address with that number and
            // other data; only its GLN is expected to change.
            if (i % 10 == 0 && bag) {
                want = {-1, bag, "", "Alte Kasse " + std::to_string(i), "Altweg 1", "1000", "Altdorf"};
                want.Id = AddAddress(want);
                want.Gln = text("glnReceiver");
            } else if (i % 10 == 5) {
                want.Id = AddAddress({-1, std::nullopt, "", want.Name, "Altweg 5", "", ""});
            } else if (!participant.at("lawTypes").as_array().empty()) {
                expectedMarked.insert(want.Gln);
            }
            expected.emplace(want.Gln, want);
        }
        // 1000 unrelated addresses, GLN prefix 7609999 and BAG numbers from 900000, that no
        // participant may touch.
        for (int n = 0; n < 1000; ++n) {
            const std::string number = std::to_string(100000 + n);
            TAddress other{-1,     900000 + n, "7609999" + number, "Praxis " + number, "Gasse 1",
                           "8000", "Zürich"};
            other.Id = AddAddress(other);
            others.push_back(other);
        }
    });

    const host::test::TTempDir scratch;
    const boxsim::test::TPki pki(scratch);
    boxsim::test::TBoxsim box(pki, {"--participants", std::to_string(Count)});
    ConnectTo(box, pki);
    ASSERT_EQ(Instance().PartnerList().Count(), static_cast<int>(Count));

    const std::vector<TAddress> first = Addresses();
    ASSERT_EQ(first.size(), Count + others.size());
    std::vector<TAddress> unchanged;
    std::map<std::string, TAddress> byGln;
    for (const TAddress& address : first) {
        if (address.Gln.starts_with("7609999")) {
            unchanged.push_back(address);
        } else {
            // Each participant's GLN may appear on one address only.
            EXPECT_TRUE(byGln.emplace(address.Gln, address).second) << "a second address of " << address;
        }
    }
    EXPECT_EQ(unchanged, others);
    ASSERT_EQ(byGln.size(), expected.size());
    for (auto [gln, want] : expected) {
        const auto found = byGln.find(gln);
        ASSERT_NE(found, byGln.end()) << gln;
        // New addresses get ids only when written, so the found row's id is taken.
        if (want.Id < 0) {
            want.Id = found->second.Id;
        }
        EXPECT_EQ(found->second, want);
    }
    const std::multiset<std::string> marked = MarkedGlns();
    EXPECT_EQ(marked.size(), expectedMarked.size());
    EXPECT_TRUE(marked == expectedMarked)
        << "the marker is on other addresses than the new ones with law types";

    const auto before = FDatabase->StatementCount();
    Reload();
    // Fewer than 100 statements for 30000 participants on the second run.
    EXPECT_LT(FDatabase->StatementCount() - before, 100u);
    EXPECT_EQ(Addresses(), first);
    EXPECT_TRUE(MarkedGlns() == marked);
}

// Both suites run once per database backend.
INSTANTIATE_TEST_SUITE_P(Backends, PartnerDirectory,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, PartnerDirectoryWithBoxsim,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
