/*
 * Drives the host program's `participants sync` and `participants list` commands end to end
 * against a Box simulator, once for each database back end. SetUp configures the Box mode,
 * credentials and certificates through the program's own commands. Each test then calls StartBox
 * before syncing, since StartBox points the BaseURL setting at the new simulator. ListedLines
 * splits a listing into lines, and StoredDirectory reads the database directly so that a failed
 * sync can be shown to leave the stored stamp and summary untouched.
 */
#include "HostProgramFixture.hpp"
#include "boxsim/BoxsimProcess.hpp"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <sstream>

namespace {

namespace json = boost::json;
using host::db::TDbBackend;
using hostapp::test::THostProgramTest;
using testing::HasSubstr;
using testing::MatchesRegex;

// The exact error of a list before any sync has stored a directory; the refusal test expects it
// too after a refused sync.
constexpr const char* NeverLoaded =
    "error: No participant directory has been loaded yet: run `medidata-host participants sync`\n";

// A directory with the members a list has to cope with: a BAG number as text or missing, law types empty or
// missing or not all text, names that differ only in case, one with a letter outside ASCII, one with a tab
// and a line break.
const std::string Directory = R"([
    {"glnReceiver":"7601000000002","name":"Krankenkasse Helvetia","bagNumber":1000,"lawTypes":["KVG","VVG"],
     "street":"Bahnhofstrasse 1","zipCode":"8001","town":"Zürich"},
    {"glnReceiver":"7601000000019","name":"HELVETIA Unfall","bagNumber":"B-17","lawTypes":["UVG"]},
    {"glnReceiver":"7601000000026","name":"IV-Stelle Zürich","lawTypes":[]},
    {"glnReceiver":"7601000000033","name":"Ärztekasse","extra":{"since":2020,"tags":["a",null]}},
    {"glnReceiver":"7601000000040","name":"Kasse\tmit\r\nUmbruch","lawTypes":["VVG",3]}])";

// The host program set up for the Box mode on either back end, as the README tells a practice to do it; the
// simulator is started by each test.
class ParticipantCommands : public THostProgramTest, public testing::WithParamInterface<TDbBackend> {
protected:
    void SetUp() override {
        THostProgramTest::SetUp();
        SKIP_UNLESS_AVAILABLE(GetParam());
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        FDatabasePath = FDatabase->Location();
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        // Secrets reach the program through stdin with a trailing newline, to match the `-` and
        // `--password-stdin` arguments, so they are never passed as arguments.
        const std::string pfxPassword = std::string(boxsim::test::TPki::ClientPassword) + "\n";
        // Each entry pairs the text fed to stdin with the command's arguments, and the entries run
        // in the order listed, starting with init.
        const std::vector<std::pair<std::string, std::vector<std::string>>> setup{
            {"", {"init"}},
            {"", {"settings", "set", "Mode", "MediDataBox"}},
            {"", {"settings", "set", "MediDataUsername", boxsim::test::TBoxsim::Username}},
            {std::string(boxsim::test::TBoxsim::Password) + "\n",
             {"settings", "set", "MediDataPassword", "-"}},
            {"", {"settings", "set", "ClientID", boxsim::test::TBoxsim::ClientId}},
            {pfxPassword, {"cert", "import", FPki->ClientPfx(), "--password-stdin"}},
            {"", {"cert", "trust", FPki->Ca()}},
        };
        for (const auto& [input, command] : setup) {
            const host::test::TCommandRun run = RunWithInput(input, command);
            // A fatal failure here ends SetUp at the first failing step and skips the test body;
            // the message names the command and its stderr.
            ASSERT_EQ(run.ExitCode, 0) << command[0] << ": " << run.Err;
        }
    }

    void StartBox(const std::vector<std::string>& arguments) {
        // The old simulator is destroyed before the new one is built, so two never run side by
        // side.
        FBox.reset();
        FBox = std::make_unique<boxsim::test::TBoxsim>(*FPki, arguments);
        // BaseURL is set again each time because the address comes from the new simulator.
        ASSERT_EQ(Run({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    }

    void StartBoxWithDirectory() {
        const std::string file = FScratch.File("participants.json");
        boxsim::test::WriteFile(file, Directory);
        StartBox({"--participants-file", file});
    }

    // The lines of a listing, without their line ends.
    std::vector<std::string> ListedLines(const std::vector<std::string>& filters = {}) {
        std::vector<std::string> command{"participants", "list"};
        command.insert(command.end(), filters.begin(), filters.end());
        const host::test::TCommandRun run = Run(command);
        // EXPECT rather than ASSERT, since fatal assertions need a function returning void; a
        // failed run still yields whatever lines it printed.
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<std::string> lines;
        std::istringstream text(run.Out);
        // getline drops each line end, and a final newline adds no empty element; no output gives
        // an empty vector, which the no-match cases compare against.
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // What the host database holds of the directory, read past the module: its stamp, which names the stored
    // pages by their digests and the time of the load, and its summary.
    std::pair<std::string, std::string> StoredDirectory() {
        host::TDatabaseDataStore store(host::db::OpenHostDatabase(FDatabasePath));
        const auto read = [&store](const char* variant) {
            host::TDataStreamWrapper content(store.Get(DirectoryGUID, variant)->GetContent());
            return host::StringOf(host::StreamToRawByteString(content));
        };
        // First the stamp (the "connection" variant), then the summary.
        return {read("connection"), read("summary")};
    }

    // Key of the directory record, under which both variants read by StoredDirectory are kept.
    static constexpr const char* DirectoryGUID = "{C8858BD5-4128-4B53-AEF9-0BCC19220675}";
    // Matches the one line of a successful sync.
    static constexpr const char* SyncedLine =
        "[0-9]+ participants, loaded "
        "20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}"
        "[+-][0-2][0-9]:[0-5][0-9]\n";

    std::unique_ptr<host::test::TTestHostDatabase> FDatabase;
    host::test::TTempDir FScratch;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
};

TEST_P(ParticipantCommands, TheSyncedDirectoryIsListedFilteredAndAsTheBoxSentIt) {
    StartBoxWithDirectory();
    const host::test::TCommandRun early = Run({"participants", "list"});
    EXPECT_EQ(early.ExitCode, 1);
    EXPECT_EQ(early.Err, NeverLoaded);

    const host::test::TCommandRun synced = Run({"participants", "sync"});
    ASSERT_EQ(synced.ExitCode, 0) << synced.Err;
    EXPECT_THAT(synced.Out, MatchesRegex(SyncedLine));
    // The pattern allows any count; this pins it to the five entries of Directory.
    EXPECT_THAT(synced.Out, testing::StartsWith("5 participants, loaded "));

    // Columns are GLN, name, BAG number and law types joined by commas, with missing or empty
    // fields left blank. The tab and the CR LF in a name each become a space, hence the two spaces
    // in "Kasse mit  Umbruch", and the number 3 is printed as "3". --gln needs the whole number,
    // so the prefix "760100000001" finds nothing. --name matches any part of a name without regard
    // to case, including "zürich" against "Zürich". Two filters must both hold.
    const struct {
        std::vector<std::string> Filters;
        std::vector<std::string> Lines;
    } cases[] = {
        {{},
         {"7601000000002\tKrankenkasse Helvetia\t1000\tKVG,VVG", "7601000000019\tHELVETIA Unfall\tB-17\tUVG",
          "7601000000026\tIV-Stelle Zürich\t\t", "7601000000033\tÄrztekasse\t\t",
          "7601000000040\tKasse mit  Umbruch\t\tVVG,3"}},
        {{"--gln", "7601000000019"}, {"7601000000019\tHELVETIA Unfall\tB-17\tUVG"}},
        {{"--gln", "760100000001"}, {}},
        {{"--name", "hElVeTiA"},
         {"7601000000002\tKrankenkasse Helvetia\t1000\tKVG,VVG",
          "7601000000019\tHELVETIA Unfall\tB-17\tUVG"}},
        {{"--name", "zürich"}, {"7601000000026\tIV-Stelle Zürich\t\t"}},
        {{"--name", "Ärzte"}, {"7601000000033\tÄrztekasse\t\t"}},
        {{"--name", "helvetia", "--gln", "7601000000002"},
         {"7601000000002\tKrankenkasse Helvetia\t1000\tKVG,VVG"}},
        {{"--name", "Kasse A"}, {}},
    };
    for (const auto& listing : cases) {
        // The filters are printed so that a failure names its case.
        EXPECT_EQ(ListedLines(listing.Filters), listing.Lines) << testing::PrintToString(listing.Filters);
    }

    const host::test::TCommandRun all = Run({"participants", "list", "--json"});
    ASSERT_EQ(all.ExitCode, 0) << all.Err;
    // --json gives the entries as the Box sent them, unknown "extra" member and its null included;
    // parsed values are compared, so whitespace does not matter.
    EXPECT_EQ(json::parse(all.Out), json::parse(Directory));
    const json::value unfall = json::parse(Run({"participants", "list", "--json", "--name", "UNFALL"}).Out);
    // Filters apply to JSON as well: "UNFALL" keeps only the second entry, still wrapped in an
    // array.
    EXPECT_EQ(unfall, json::array{json::parse(Directory).at(1)});

    // The same load brought the address table in step.
    EXPECT_THAT(Run({"addresses", "list", "--gln", "7601000000002"}).Out,
                HasSubstr("\tKrankenkasse Helvetia\t7601000000002\t1000\tBahnhofstrasse 1\t8001\tZürich\t"));
}

TEST_P(ParticipantCommands, ASyncReplacesTheStoredDirectoryAndOneThatFailsLeavesItAsItWas) {
    StartBoxWithDirectory();
    ASSERT_EQ(Run({"participants", "sync"}).ExitCode, 0);
    ASSERT_EQ(ListedLines().size(), 5u);

    // More than one page of the Box.
    StartBox({"--participants", "1200"});
    // 1200 generated participants now replace the five synced above.
    const host::test::TCommandRun again = Run({"participants", "sync"});
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_THAT(again.Out, testing::StartsWith("1200 participants, loaded "));
    const std::vector<std::string> lines = ListedLines();
    ASSERT_EQ(lines.size(), 1200u);
    EXPECT_EQ(lines.front(), "7601000000002\tKrankenkasse Helvetia 1\t1000\tKVG,VVG");
    EXPECT_EQ(lines.back(), "7601000011992\tTrustcenter Ärztekasse 1200\t\t");
    // The simulator's generated entry for GLN 7601000000033 has a BAG number and law types, unlike
    // the Ärztekasse line with its blanks, so the old row was replaced, not merged.
    EXPECT_EQ(ListedLines({"--gln", "7601000000033"}),
              std::vector<std::string>{"7601000000033\tKrankenversicherung Ticino 4\t1003\tKVG,VVG"})
        << "the participant of the first directory with this GLN is gone";

    const std::pair<std::string, std::string> stored = StoredDirectory();
    // The summary records the load time and the count of the directory now stored.
    EXPECT_THAT(stored.second, MatchesRegex("\\{\"loaded\":\"[-0-9T:.+]+\",\"participants\":1200\\}"));
    const struct {
        const char* What;
        std::vector<std::string> Box; // empty: no Box answers
    } failures[] = {
        {"every answer a server error", {"--participants", "5", "--error-share", "1"}},
        {"every answer broken off halfway", {"--participants", "5", "--drop-share", "1"}},
        {"the Box is gone", {}},
    };
    for (const auto& failure : failures) {
        // With the simulator gone, BaseURL still names its old address, so the sync finds no Box
        // there.
        if (failure.Box.empty()) {
            FBox.reset();
        } else {
            StartBox(failure.Box);
        }
        const host::test::TCommandRun failed = Run({"participants", "sync"});
        EXPECT_EQ(failed.ExitCode, 1) << failure.What;
        // Whatever the kind of failure, the error names the endpoint.
        EXPECT_THAT(failed.Err, HasSubstr("ela/participants")) << failure.What;
        // Both the stamp and the listing equal what the successful sync stored, so no partial load
        // is visible.
        EXPECT_EQ(StoredDirectory(), stored) << failure.What;
        EXPECT_EQ(ListedLines(), lines) << failure.What;
    }
}

// Each TEST_P above runs once for SQLite and once for PostgreSQL, and BackendName names each run.
INSTANTIATE_TEST_SUITE_P(Backends, ParticipantCommands,
                         testing::Values(TDbBackend::SQLite, TDbBackend::PostgreSQL),
                         host::test::BackendName);

// Uses the plain fixture: after init alone, MediPort is refused by its mode and MediDataBox
// because BaseURL was never set. In both cases the list still reports that nothing was loaded.
TEST_F(THostProgramTest, ASyncIsRefusedWhereNoDirectoryCanBeLoaded) {
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    const struct {
        const char* Mode;
        const char* Error;
    } cases[] = {
        {"MediPort",
         "error: The MediPort mode keeps no participant directory: only the MediData Box mode loads "
         "one\n"},
        {"MediDataBox", "error: No MediData Box is configured: the setting BaseURL is empty\n"},
    };
    for (const auto& refused : cases) {
        ASSERT_EQ(Run({"settings", "set", "Mode", refused.Mode}).ExitCode, 0);
        const host::test::TCommandRun sync = Run({"participants", "sync"});
        EXPECT_EQ(sync.ExitCode, 1) << refused.Mode;
        EXPECT_EQ(sync.Err, refused.Error);
        EXPECT_EQ(Run({"participants", "list"}).Err, NeverLoaded) << refused.Mode;
    }
}

} // namespace
