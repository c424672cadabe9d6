// The communication service as a practice runs it: one long-running process that sends what is queued,
// follows the delivery and takes in the responses on its own, stops cleanly on SIGTERM, takes invoice files
// from an outbox folder, and shares a database with a standby that takes over when it dies.
#include "ServiceFixture.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <set>

namespace hostapp::test {
namespace {

namespace json = boost::json;
using testing::HasSubstr;
using testing::Not;

bool Has(const json::array& items, const std::string& direction, const std::string& field,
         const std::string& value) {
    for (const json::value& item : items) {
        if (item.at("direction") == direction.c_str() && item.at(field) == value.c_str()) {
            return true;
        }
    }
    return false;
}

std::size_t CountIncoming(const json::array& items) {
    return static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [](const json::value& item) { return item.at("direction") == "in"; }));
}

class ServiceRoad : public TServiceFixture {};

TEST_P(ServiceRoad, SendsFollowsAndRetrievesOnItsOwnThenStopsCleanlyOnSigterm) {
    StartBox();
    EXPECT_EQ(Host({"status"}).ExitCode, 2) << "no service runs yet";
    const auto service = StartService("journal", {});
    const host::test::TCommandRun queued =
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer});
    ASSERT_EQ(queued.ExitCode, 0) << queued.Err;
    EXPECT_EQ(queued.Out, "item 1 queued for the service\n");

    WaitFor([&] { return CountIncoming(Items()) == 1 && Has(Items(), "out", "deliveryState", "done"); },
            "the invoice sent, delivered and answered");
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_EQ(status.ExitCode, 0) << status.Out;
    EXPECT_THAT(status.Out, AllOf(HasSubstr("service: running"), HasSubstr("queue: 0 items"),
                                  HasSubstr("needs action: nothing")));

    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    const std::string journal = Journal("journal");
    EXPECT_THAT(journal, AllOf(HasSubstr("info send: item 1 sent: "), HasSubstr("info poll: item 1: done"),
                               HasSubstr("info retrieve: item 2: "), HasSubstr("service: stopped")));
    EXPECT_THAT(Host({"log", "--level", "error"}).Out, Not(HasSubstr("send:")));
    EXPECT_THAT(Host({"log"}).Out,
                AllOf(HasSubstr("info send: item 1 sent: "), HasSubstr("service: stopped")));
    EXPECT_EQ(Host({"log", "--since", "2100-01-01T00:00"}).Out, "");
    const host::test::TCommandRun stopped = Host({"status"});
    EXPECT_EQ(stopped.ExitCode, 2);
    EXPECT_THAT(stopped.Out, HasSubstr("service: not running (stopped "));
    EXPECT_EQ(Control("uploads").as_array().size(), 1u);
}

// A stop signal while the Box still answers an upload (SIGTERM from systemd, SIGHUP from a closed terminal,
// SIGQUIT, SIGINT): the service waits for the answer, so the item is known to be sent instead of left in
// doubt, and it is not sent again by the next start.
TEST_P(ServiceRoad, AStopSignalDuringAnUploadLetsItFinishAndNothingIsSentTwice) {
    StartBox({"--latency-ms", "1500"});
    const struct {
        const char* Name;
        int Signal;
    } signals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"SIGINT", SIGINT}};
    std::size_t sent = 0;
    for (const auto& row : signals) {
        SCOPED_TRACE(row.Name);
        const std::string file = std::string(row.Name) + ".xml";
        ASSERT_EQ(Host({"send", "--queue", Invoice(file, AcceptingInsurer, std::string("R-") + row.Name),
                        "--to", AcceptingInsurer})
                      .ExitCode,
                  0);
        const auto service = StartService(std::string("journal-") + row.Name, {});
        WaitFor([&] { return Control("uploads").as_array().size() > sent; }, "the upload reaching the Box");
        service->Signal(row.Signal);
        EXPECT_EQ(service->Wait(), 0);
        ++sent;
        const json::value items = json::parse(Host({"items", "list", "--json"}).Out);
        for (const json::value& item : items.as_array()) {
            if (item.at("direction") == "out") {
                EXPECT_EQ(item.at("sendState"), "done") << item;
            }
        }
        EXPECT_THAT(Host({"status"}).Out, HasSubstr("queue: 0 items"));
    }

    const auto restarted = StartService("journal-restarted", {});
    WaitFor([&] { return Journal("journal-restarted").find("retrieve:") != std::string::npos; },
            "a retrieval");
    restarted->Signal(SIGTERM);
    EXPECT_EQ(restarted->Wait(), 0);
    EXPECT_EQ(Control("uploads").as_array().size(), sent);
}

// Files dropped into the outbox are queued once each and moved once; what is no invoice, or was sent before,
// goes to failed/ with its reason and counts until acknowledged; a file still being written (hidden name) is
// left alone. A rejection that comes back needs action until someone marks it done.
TEST_P(ServiceRoad, OutboxFilesAreQueuedAndMovedOnceAndARejectionNeedsActionUntilDone) {
    StartBox();
    const std::filesystem::path outbox = FScratch.Path() / "outbox";
    std::filesystem::create_directories(outbox);
    const std::string accepted = Invoice("outbox/a.xml", AcceptingInsurer, "R-A");
    const std::string rejected = Invoice("outbox/b.xml", RejectingInsurer, "R-B");
    boxsim::test::WriteFile((outbox / "junk.xml").string(), "not an invoice");
    boxsim::test::WriteFile((outbox / ".c.xml").string(), "<half");
    const std::string copy = FScratch.File("a-copy.xml");
    std::filesystem::copy_file(accepted, copy);
    for (const char* name : {"a.xml", "b.xml", "junk.xml", ".c.xml"}) {
        MakeOld((outbox / name).string());
    }

    const auto service = StartService("journal", {"--outbox", outbox.string()});
    WaitFor([&] { return CountIncoming(Items()) == 2; }, "both responses");
    EXPECT_TRUE(std::filesystem::exists(outbox / "sent" / "a.xml"));
    EXPECT_TRUE(std::filesystem::exists(outbox / "sent" / "b.xml"));
    EXPECT_TRUE(std::filesystem::exists(outbox / "failed" / "junk.xml"));
    EXPECT_THAT(boxsim::test::ReadFile((outbox / "failed" / "junk.xml.reason.txt").string()),
                HasSubstr("no invoice"));
    EXPECT_TRUE(std::filesystem::exists(outbox / ".c.xml"));
    EXPECT_FALSE(std::filesystem::exists(outbox / "a.xml"));

    // The same file dropped again after it went out.
    std::filesystem::copy_file(copy, outbox / "a.xml");
    MakeOld((outbox / "a.xml").string());
    WaitFor([&] { return std::filesystem::exists(outbox / "failed" / "a.xml.reason.txt"); },
            "the second copy refused");
    EXPECT_THAT(boxsim::test::ReadFile((outbox / "failed" / "a.xml.reason.txt").string()),
                HasSubstr("was already sent as item 1"));
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-A", 1}, {"R-B", 1}}));

    const host::test::TCommandRun needsAction = Host({"status"});
    EXPECT_EQ(needsAction.ExitCode, 1) << needsAction.Out;
    EXPECT_THAT(needsAction.Out, HasSubstr("needs action: 1 items"));
    EXPECT_THAT(needsAction.Out, HasSubstr(": rejected: "));
    EXPECT_THAT(needsAction.Out, HasSubstr("refused outbox files: 2 since the last acknowledgement"));
    std::string rejection;
    for (const json::value& item : Items()) {
        if (item.at("direction") == "in" &&
            needsAction.Out.find("item " + std::to_string(item.at("id").as_int64()) + ": rejected") !=
                std::string::npos) {
            rejection = std::to_string(item.at("id").as_int64());
        }
    }
    ASSERT_FALSE(rejection.empty()) << needsAction.Out;
    ASSERT_EQ(Host({"items", "done", rejection}).ExitCode, 0);
    EXPECT_EQ(Host({"status"}).ExitCode, 1) << "the refused files still count";
    const host::test::TCommandRun acknowledged = Host({"status", "--ack"});
    EXPECT_EQ(acknowledged.ExitCode, 0) << acknowledged.Out;
    EXPECT_THAT(acknowledged.Out, HasSubstr("acknowledged: 2 refused outbox files"));
    EXPECT_EQ(Host({"status"}).ExitCode, 0);
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
}

// A send that fails before anything went out (the Box unreachable) is tried again later, not given up at
// once and not repeated in a busy loop.
TEST_P(ServiceRoad, ASendThatFailedBeforeTheUploadIsTriedAgainLater) {
    StartBox();
    const std::string box = FBox->BaseUrl();
    ASSERT_EQ(Host({"settings", "set", "BaseURL", "https://127.0.0.1:1/md/"}).ExitCode, 0);
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("(try 3 of 10)") != std::string::npos; },
            "two failed tries");
    EXPECT_THAT(Host({"status"}).Out, HasSubstr("2 failed tries, next "));
    ASSERT_EQ(Host({"settings", "set", "BaseURL", box}).ExitCode, 0);
    WaitFor([&] { return Has(Items(), "out", "sendState", "done"); }, "a try after the Box came back");
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_THAT(Journal("journal"), AllOf(HasSubstr("error send: "), HasSubstr("(try 2 of 10)"),
                                          HasSubstr("info send: item 1 sent")));
    EXPECT_EQ(Control("uploads").as_array().size(), 1u);
}

// The Box refuses the invoice itself (here: a receiver it does not know, let through by PrintCenter): sending
// it again unchanged would be refused again, so it is given up at once with the Box's reason, not tried ten
// times over hours.
TEST_P(ServiceRoad, ARefusalOfTheInvoiceByTheBoxIsFinalAtOnce) {
    StartBox();
    ASSERT_EQ(Host({"settings", "set", "EnablePrintCenter", "true"}).ExitCode, 0);
    const std::string stranger = "7601099999997";
    ASSERT_EQ(Host({"send", "--queue", Invoice("a.xml", stranger), "--to", stranger}).ExitCode, 0);
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("was refused by the MediData Box") != std::string::npos; },
            "the refusal");
    WaitFor([&] { return Journal("journal").find("retrieve: ") != std::string::npos; }, "a retrieval");
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_EQ(status.ExitCode, 1) << status.Out;
    EXPECT_THAT(status.Out, AllOf(HasSubstr("queue: 0 items"), HasSubstr("item 1: not sent")));
    EXPECT_EQ(json::parse(Host({"items", "show", "1"}).Out).at("sendState"), "failed");
    EXPECT_THAT(Host({"log", "--level", "warning"}).Out, HasSubstr("is not a MediData participant"));
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_THAT(Journal("journal"), Not(HasSubstr("try 2 of 10")));
    EXPECT_TRUE(Control("uploads").as_array().empty());
}

// An upload whose answer is an error after the invoice went out may have reached the Box: the service does
// not send it again on its own, and the status asks a person to look.
TEST_P(ServiceRoad, AnUploadInDoubtIsNotRepeatedAndNeedsAction) {
    StartBox({"--fail-upload", "1"});
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("has an attachment in doubt") != std::string::npos; },
            "the upload in doubt");
    WaitFor([&] { return Journal("journal").find("retrieve: ") != std::string::npos; }, "a later retrieval");
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_EQ(status.ExitCode, 1);
    EXPECT_THAT(status.Out,
                AllOf(HasSubstr("queue: 0 items"), HasSubstr("item 1: in doubt: look in the MediData Box")));
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_THAT(Journal("journal"), Not(HasSubstr("send: item 1 sent")));
    EXPECT_EQ(Host({"items", "done", "1"}).ExitCode, 0);
    EXPECT_THAT(Host({"status"}).Out, HasSubstr("needs action: nothing"));
}

// Two services on one database: one works, the other waits; when the working one is killed outright the
// standby takes over, and nothing is sent or stored twice.
TEST_P(ServiceRoad, AStandbyTakesOverFromAKilledServiceWithNothingTwice) {
    StartBox({"--latency-ms", "100"});
    const auto first = StartService("journal-1", {});
    WaitFor([&] { return Journal("journal-1").find("service: active") != std::string::npos; }, "one active");
    const auto second = StartService("journal-2", {});
    WaitFor([&] { return Journal("journal-2").find("waits as a standby") != std::string::npos; },
            "the other waiting");
    for (int bill = 1; bill <= 4; ++bill) {
        const std::string name = "R-" + std::to_string(bill);
        ASSERT_EQ(Host({"send", "--queue", Invoice(name + ".xml", AcceptingInsurer, name), "--to",
                        AcceptingInsurer, "--bill", std::to_string(bill)})
                      .ExitCode,
                  0);
    }
    WaitFor([&] { return !Control("uploads").as_array().empty(); }, "the first upload");
    first->Kill();
    first->Wait();

    WaitFor([&] { return Journal("journal-2").find("service: active") != std::string::npos; },
            "the take-over");
    // Every item not in doubt goes out and is answered; one in doubt (its upload was on its way when the
    // first service died) waits for a person.
    WaitFor(
        [&] {
            const json::array items = Items();
            std::size_t delivered = 0;
            std::size_t inDoubt = 0;
            for (const json::value& item : items) {
                delivered += item.at("direction") == "out" && item.at("deliveryState") == "done";
                inDoubt += item.at("direction") == "out" && item.at("sendState") == "in doubt";
            }
            return delivered + inDoubt == 4 && CountIncoming(items) == delivered;
        },
        "all four answered or in doubt");
    second->Signal(SIGTERM);
    EXPECT_EQ(second->Wait(), 0);
    for (const auto& [document, count] : UploadsByDocument()) {
        EXPECT_EQ(count, 1) << document << " uploaded more than once";
    }
    std::set<std::string> identifiers;
    for (const json::value& item : Items()) {
        if (item.at("direction") == "in") {
            EXPECT_TRUE(identifiers.insert(std::string(item.at("identifier").as_string())).second)
                << "a response stored twice";
        }
    }
}

// The outbox is watched, not polled: with the queue and the folder looked at only every ten minutes, an
// invoice dropped in is taken and sent as soon as it rested, and moved to sent/ when its item is done.
TEST_P(ServiceRoad, AFileDroppedIntoAWatchedOutboxIsTakenWithoutWaitingForALook) {
    StartBox();
    const std::filesystem::path outbox = FScratch.Path() / "outbox";
    std::filesystem::create_directories(outbox);
    const auto service =
        std::make_unique<TChild>("exec " +
                                     HostCommand({"run", "--interval-ms", "600000", "--queue-check-ms",
                                                  "600000", "--outbox", outbox.string()}) +
                                     " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal")),
                                 SIGKILL);
    WaitFor([&] { return Journal("journal").find("retrieve: ") != std::string::npos; }, "the first round");
    const std::string written = Invoice("watched.xml", AcceptingInsurer, "R-WATCHED");
    std::filesystem::rename(written, outbox / "watched.xml");
    WaitFor([&] { return std::filesystem::exists(outbox / "sent" / "watched.xml"); },
            "the invoice taken, sent and moved out");
    EXPECT_THAT(Journal("journal"), HasSubstr("watched.xml queued as item 1"));
    EXPECT_EQ(Control("uploads").as_array().size(), 1u);
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
}

// A command queues an item while the service idles: the database's notice (PostgreSQL's NOTIFY, which wakes
// the service's wait; SQLite's count of commits, read at each queue check) has it taken at once, never only
// at the queue's safety look a minute later. On PostgreSQL the queue check is set far beyond that, so that
// only the notice can wake it.
TEST_P(ServiceRoad, AnItemQueuedByACommandIsTakenAtOnceByItsNotice) {
    StartBox();
    const bool server = GetParam() == host::db::TDbBackend::PostgreSQL;
    const auto service = std::make_unique<TChild>(
        "exec " +
            HostCommand({"run", "--interval-ms", "600000", "--queue-check-ms", server ? "600000" : "1000"}) +
            " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal")),
        SIGKILL);
    WaitFor([&] { return Journal("journal").find("retrieve: ") != std::string::npos; }, "the first round");
    // Past the first round's own look at the queue, so that the item is taken by a later one.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const auto queuedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    WaitFor([&] { return Control("uploads").as_array().size() == 1; }, "the queued invoice uploaded");
    EXPECT_LT(std::chrono::steady_clock::now() - queuedAt, std::chrono::seconds(20))
        << "taken by a notice, not by the safety look";
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceRoad,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
