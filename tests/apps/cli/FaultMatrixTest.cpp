// The invoice road under faults: the simulator misbehaves in a different way each round, two host processes
// work on one database at once, and some of them are killed at a random moment. Whatever happened, once the
// network behaves again and the practice sends on what it may send on, nothing was uploaded twice, nothing
// counts as sent that the Box never took, every response is stored once, every notification logged once, and
// no address was entered twice.
#include "BoxAccountSetup.hpp"
#include "ChildProcess.hpp"
#include "HostProgramFixture.hpp"
#include "boxsim/BoxsimProcess.hpp"
#include "host/items/CommItem.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/log/EventLogger.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <gmock/gmock.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

namespace json = boost::json;
using host::db::TDbBackend;
using hostapp::test::TChild;

// Ten rounds of three sends give bills 1 to 30, each number used once.
constexpr int Rounds = 10;
constexpr int SendsPerRound = 3;
// The simulator's generated participants: the first accepts, the second rejects, the third keeps pending.
const std::vector<std::string> Insurers{"7601000000002", "7601000000019", "7601000000026"};

// Fixture that drives the host program directly on one database per backend, with a simulator
// restarted in a new fault profile each round.
class FaultMatrix : public testing::TestWithParam<TDbBackend> {
protected:
    void SetUp() override {
        // Skips the test when the backend is not available on this machine.
        SKIP_UNLESS_AVAILABLE(GetParam());
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        // A fixed seed makes the kill choices and kill moments the same in every run.
        FRandom.seed(20261212);
        ASSERT_EQ(Host({"init"}).ExitCode, 0);
        for (const auto& command : hostapp::test::BoxAccountCommands(*FPki)) {
            const host::test::TCommandRun run = Host(command);
            ASSERT_EQ(run.ExitCode, 0) << command[2] << ": " << run.Err;
        }
    }

    // Builds the line for a child that may be killed: exec replaces the shell with the host
    // program, so the started process is the program itself; it runs in the scratch directory and
    // its output is discarded.
    std::string CommandLine(const std::vector<std::string>& arguments) const {
        std::string command = "exec " + host::test::ShellQuote(MEDIDATA_HOST_PROGRAM) + " --db " +
                              host::test::ShellQuote(FDatabase->Location());
        for (const std::string& argument : arguments) {
            command += " " + host::test::ShellQuote(argument);
        }
        return "cd " + host::test::ShellQuote(FScratch.Path().string()) + " && " + command +
               " >/dev/null 2>&1";
    }

    // Runs a command to its end and keeps its output, for setup and for Converge.
    host::test::TCommandRun Host(const std::vector<std::string>& arguments) const {
        std::string command = host::test::ShellQuote(MEDIDATA_HOST_PROGRAM) + " --db " +
                              host::test::ShellQuote(FDatabase->Location());
        for (const std::string& argument : arguments) {
            command += " " + host::test::ShellQuote(argument);
        }
        return host::test::RunCommand(command);
    }

    // A simulator on the state of the last one, misbehaving as `faults` says.
    void StartBox(std::vector<std::string> faults) {
        // The old simulator is destroyed first; the new one loads the same state file, so uploads
        // and downloads persist across rounds.
        FBox.reset();
        std::vector<std::string> arguments{"--participants", "12", "--state", FScratch.File("box.state")};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        FBox = std::make_unique<boxsim::test::TBoxsim>(*FPki, arguments);
        // BaseURL is stored anew because each simulator is asked for its own URL.
        ASSERT_EQ(Host({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    }

    // The insurer is picked by bill % 3: bill 3 goes to Insurers[0], which accepts; bill 1 to
    // Insurers[1], which rejects; bill 2 to Insurers[2], which keeps pending.
    std::string Invoice(int bill) {
        const std::string path = FScratch.File("bill-" + std::to_string(bill) + ".xml");
        boxsim::test::WriteFile(
            path, boxsim::test::InvoiceFixture(Insurers[static_cast<std::size_t>(bill) % Insurers.size()]));
        return path;
    }

    // --bill sets the bill number, which the checks later find as the upload's documentReference
    // and after "Rechnung " in the item's subject.
    std::vector<std::string> SendCommand(int bill) {
        return {"send",   Invoice(bill),
                "--to",   Insurers[static_cast<std::size_t>(bill) % Insurers.size()],
                "--bill", std::to_string(bill)};
    }

    // Runs the commands at once; each one is killed with the given chance at a random moment of its run.
    // Every answer of the simulator is delayed, so that a moment is as likely to fall while a request is on
    // its way as between requests.
    void RunTogether(const std::vector<std::vector<std::string>>& commands, double killChance) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::pair<std::chrono::milliseconds, std::unique_ptr<TChild>>> children;
        std::uniform_real_distribution<double> chance(0, 1);
        // A kill moment falls between 0 and 2000 ms after the common start.
        std::uniform_int_distribution<int> moment(0, 2000);
        for (const auto& command : commands) {
            const bool kill = chance(FRandom) < killChance;
            // A child that is not to be killed gets the maximum duration, meaning never.
            children.emplace_back(kill ? std::chrono::milliseconds(moment(FRandom))
                                       : std::chrono::milliseconds::max(),
                                  std::make_unique<TChild>(CommandLine(command)));
        }
        // Sorting by moment lets one sleep_until per child run in order, with the unkilled
        // children last; for example moments 1500, never and 300 kill at 300, then at 1500, then
        // wait for the third.
        std::sort(children.begin(), children.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        for (auto& [when, child] : children) {
            if (when != std::chrono::milliseconds::max()) {
                std::this_thread::sleep_until(start + when);
                child->Kill();
            }
            // Every child is waited for, so none outlives the round.
            child->Wait();
        }
    }

    // Posts a notification to the simulator's control endpoint; the JSON is built by string
    // concatenation and carries the subject under "de".
    void FileNotification(const std::string& list, const std::string& subject) {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail -X POST -H 'Content-Type: application/json' --data " +
            host::test::ShellQuote(R"({"list":")" + list + R"(","subject":{"de":")" + subject + "\"}}") +
            " " + host::test::ShellQuote(FBox->ControlUrl() + "notifications"));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }

    json::array ControlList(const std::string& path) const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + path));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return json::parse(run.Out).as_array();
    }

    // With the network well again, the practice sends on every item that is not in doubt and follows and
    // retrieves until nothing more comes.
    void Converge() {
        // A simulator with no faults, on the state left by the last round.
        StartBox({});
        const auto database = FDatabase->Open();
        // Picks outgoing items whose send_state is not 2 and that have no attachment in state 4,
        // the state later counted as in doubt; exit codes are ignored here.
        for (const auto& row : database->Query("SELECT id FROM host_items WHERE direction = 'out' AND "
                                               "send_state <> 2 AND id NOT IN (SELECT item_id FROM "
                                               "host_item_attachments WHERE send_state = 4)")) {
            Host({"send", "--item", std::to_string(host::db::AsInt64(row[0]))});
        }
        // Three rounds of poll and retrieve collect responses that the earlier killed runs left on
        // the Box.
        for (int pass = 0; pass < 3; ++pass) {
            Host({"poll"});
            Host({"retrieve"});
        }
    }

    // Holds the invoices, the simulator state and the PKI files for the whole test.
    host::test::TTempDir FScratch;
    std::unique_ptr<host::test::TTestHostDatabase> FDatabase;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
    // Seeded in SetUp; only RunTogether draws from it.
    std::mt19937 FRandom;
};

TEST_P(FaultMatrix, NothingIsSentTwiceLostOrStoredTwice) {
    // Round r uses profiles[r % 8], so rounds 8 and 9 repeat the first two profiles under a
    // different fault seed.
    const std::vector<std::vector<std::string>> profiles{
        {"--error-share", "0.25"},
        {"--malformed-json-share", "0.4"},
        {"--drop-share", "0.25"},
        {"--slow-body-ms", "20"},
        {"--ignore-expect"},
        {"--interim-status", "102,103"},
        {"--notifications-drop-marked", "--empty-success-share", "0.5"},
        {"--drop-after-body-share", "0.5", "--cut-success-share", "0.3"},
    };
    std::set<std::string> notifications;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<std::string> faults = profiles[static_cast<std::size_t>(round) % profiles.size()];
        // Fault seed round + 1 varies the faults per round; a latency of 150 ms on every answer
        // spreads the kill moments over requests in flight.
        faults.insert(faults.end(), {"--fault-seed", std::to_string(round + 1), "--latency-ms", "150"});
        StartBox(faults);
        // Three notifications per round, the third on the "system" list; the subject "Hinweis r-i"
        // is unique, so log lines can be counted by subject.
        for (int i = 0; i < 3; ++i) {
            const std::string subject = "Hinweis " + std::to_string(round) + "-" + std::to_string(i);
            FileNotification(i == 2 ? "system" : "ela", subject);
            notifications.insert(subject);
        }
        std::vector<std::vector<std::string>> sends;
        for (int i = 1; i <= SendsPerRound; ++i) {
            // Bills round * 3 + 1 to round * 3 + 3: round 0 sends 1, 2, 3 and round 9 sends 28,
            // 29, 30.
            sends.push_back(SendCommand(round * SendsPerRound + i));
        }
        // Three sends at once with a 30 % kill chance each, then poll and retrieve racing, then
        // two retrieves around a poll at a 20 % chance.
        RunTogether(sends, 0.3);
        RunTogether({{"poll"}, {"retrieve"}}, 0.3);
        RunTogether({{"retrieve"}, {"poll"}, {"retrieve"}}, 0.2);
    }
    Converge();

    const auto database = FDatabase->Open();
    const json::array uploads = ControlList("uploads");
    std::map<std::string, int> uploadsPerBill;
    std::set<std::string> references;
    for (const json::value& upload : uploads) {
        ++uploadsPerBill[std::string(upload.at("info").at("documentReference").as_string())];
        references.insert(std::string(upload.at("transmissionReference").as_string()));
    }
    for (const auto& [bill, count] : uploadsPerBill) {
        // The map holds only bills uploaded at least once, so this fails each bill uploaded more
        // than once.
        EXPECT_EQ(count, 1) << "bill " << bill << " was uploaded " << count << " times";
    }

    int sent = 0;
    for (const auto& row :
         database->Query("SELECT i.subject, a.external_identifier, a.send_state FROM host_items i JOIN "
                         "host_item_attachments a ON a.item_id = i.id WHERE i.direction = 'out'")) {
        // Takes the bill number from the subject, which is expected to start with "Rechnung ".
        const std::string bill = host::db::AsText(row[0]).substr(std::string("Rechnung ").size());
        const std::string reference = host::db::AsText(row[1]);
        if (host::db::AsInt64(row[2]) == host::cisDone) {
            ++sent;
            // A done attachment with a reference must find it among the uploads; without one, its
            // bill must at least have been uploaded.
            EXPECT_TRUE(reference.empty() ? uploadsPerBill.count(bill) > 0 : references.count(reference) > 0)
                << "bill " << bill << " counts as sent with \"" << reference << "\", the Box never took it";
        }
    }
    // More than ten sent attachments are required so the checks above cover enough cases.
    EXPECT_GT(sent, Rounds) << "the faults left too little to check";
    // The in-doubt count is only reported, not checked.
    const auto inDoubt = database->Query("SELECT COUNT(*) FROM host_item_attachments WHERE send_state = 4");

    const json::array downloads = ControlList("downloads");
    std::set<std::string> filed;
    for (const json::value& download : downloads) {
        filed.insert(std::string(download.at("transmissionReference").as_string()));
        // After Converge every download on the Box must have been confirmed.
        EXPECT_TRUE(download.at("confirmed").as_bool()) << download;
    }
    // A multiset, so a response stored twice shows up as a count of 2.
    std::multiset<std::string> stored;
    for (const auto& row : database->Query("SELECT identifier FROM host_items WHERE direction = 'in'")) {
        stored.insert(host::db::AsText(row[0]));
    }
    for (const std::string& reference : filed) {
        EXPECT_EQ(stored.count(reference), 1u) << "response " << reference;
    }
    // With each response stored once, equal sizes mean no stored incoming item lacks a response on
    // the Box.
    EXPECT_EQ(stored.size(), filed.size());

    std::map<std::string, int> logged;
    for (const host::TEventLogLine& line : host::ReadEventLog(*database)) {
        // Only the first line of a log entry, up to CRLF, is compared with the subjects; other
        // entries are ignored.
        const std::string subject = line.Text.substr(0, line.Text.find("\r\n"));
        if (notifications.count(subject) > 0) {
            ++logged[subject];
        }
    }
    for (const std::string& subject : notifications) {
        // operator[] yields 0 for a subject never logged, so a lost notification fails here too.
        EXPECT_EQ(logged[subject], 1) << subject;
    }

    std::cout << "fault matrix: " << uploads.size() << " uploads, " << sent << " attachments sent, "
              << host::db::AsInt64(inDoubt.at(0).at(0)) << " in doubt, " << filed.size() << " responses, "
              << logged.size() << " notifications logged" << std::endl;
    // Any GLN with more than one address row is reported with its count.
    for (const auto& row : database->Query("SELECT pravelgln, COUNT(*) FROM adrpro_addresses_det WHERE "
                                           "pravelgln <> '' GROUP BY pravelgln HAVING COUNT(*) > 1")) {
        ADD_FAILURE() << "the address of " << host::db::AsText(row[0]) << " was entered "
                      << host::db::AsInt64(row[1]) << " times";
    }
}

// The matrix runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, FaultMatrix, testing::Values(TDbBackend::SQLite, TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
