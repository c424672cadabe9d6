#include "InvoiceRoadFixture.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <thread>

namespace {

namespace json = boost::json;
using hostapp::test::THostProgramTest;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

using InvoiceRoad = hostapp::test::TInvoiceRoad;
using hostapp::test::AcceptingInsurer;

TEST_F(InvoiceRoad, AnInvoiceGoesOutIsFollowedAndItsResponseIsStoredThenConfirmed) {
    ASSERT_EQ(Run({"bills", "add", "--number", "4711"}).ExitCode, 0);
    const host::test::TCommandRun sent = Run({"send", Invoice("4711.xml", AcceptingInsurer), "--to",
                                              AcceptingInsurer, "--bill", "4711", "--language", "french"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Out, StartsWith("item 1 sent: ELA-"));

    EXPECT_EQ(Run({"poll"}).Out, "item 1: in progress\n");
    EXPECT_EQ(Run({"poll"}).Out, "item 1: done\n");
    EXPECT_EQ(Run({"poll"}).Out, "") << "settled items are not asked for again";

    const host::test::TCommandRun retrieved = Run({"retrieve"});
    ASSERT_EQ(retrieved.ExitCode, 0) << retrieved.Err;
    EXPECT_THAT(retrieved.Out, HasSubstr("item 2: Rechnungsantwort R-Nr. 4711 from 7601000000002\n"));

    const json::value items = json::parse(Run({"items", "list", "--json"}).Out);
    ASSERT_EQ(items.as_array().size(), 2u);
    EXPECT_EQ(items.at(0).at("deliveryState"), "done");
    EXPECT_EQ(items.at(1).at("direction"), "in");
    const json::value response = json::parse(Run({"items", "show", "2"}).Out);
    EXPECT_EQ(response.at("links").at("billid"), "1");
    EXPECT_EQ(response.at("attachments").at(0).at("fileName"), "4711.xml");
    EXPECT_THAT(Run({"items", "show", "2", "--body"}).Out,
                AllOf(StartsWith("<html"), HasSubstr("Angenommen")));
    EXPECT_THAT(Run({"items", "show", "2", "--attachment", "0"}).Out, HasSubstr("invoice:response"));

    EXPECT_EQ(Run({"retrieve"}).Out, "no new documents\n") << "confirmed documents are not offered again";
}

TEST_F(InvoiceRoad, ARefusedReceiverIsReportedAndTheItemKeptUnsent) {
    const host::test::TCommandRun sent =
        Run({"send", Invoice("1.xml", "7609999999996"), "--to", "7609999999996"});
    EXPECT_NE(sent.ExitCode, 0);
    EXPECT_THAT(sent.Err, HasSubstr("GLN \"7609999999996\" is not in MediData partner list."));
    EXPECT_THAT(Run({"items", "list"}).Out, StartsWith("1\tout\tnone\tnone\t"));
}

// The Box failed the second upload of an item with a server error after its body went out: the first invoice
// is at the Box, the second in doubt. Sending on asks for the user's word before the second goes out again,
// and never repeats the first.
TEST_F(InvoiceRoad, AnAttachmentInDoubtGoesOutAgainOnlyOnTheUsersWord) {
    FBox = std::make_unique<boxsim::test::TBoxsim>(
        *FPki, std::vector<std::string>{"--participants", "8", "--fail-upload", "2"});
    ASSERT_EQ(Run({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    const host::test::TCommandRun sent = Run({"send", Invoice("a.xml", AcceptingInsurer),
                                              Invoice("b.xml", AcceptingInsurer), "--to", AcceptingInsurer});
    EXPECT_NE(sent.ExitCode, 0);
    EXPECT_THAT(sent.Err,
                AllOf(HasSubstr("attachment 2 (b.xml) went out, and then the MediData Box answered 500"),
                      HasSubstr("may hold it"), HasSubstr("items settle 1 --arrived")));
    const json::value shown = json::parse(Run({"items", "show", "1"}).Out);
    EXPECT_EQ(shown.at("attachments").at(0).at("sendState"), "done");
    EXPECT_EQ(shown.at("attachments").at(1).at("sendState"), "in doubt");
    EXPECT_EQ(shown.at("sendState"), "in doubt");
    EXPECT_THAT(Run({"items", "list"}).Out, StartsWith("1\tout\tin doubt\t"));

    const host::test::TCommandRun unasked = Run({"send", "--item", "1"});
    EXPECT_NE(unasked.ExitCode, 0);
    EXPECT_THAT(unasked.Err, HasSubstr("This item's attachment 2 (b.xml) may already be at MediData"));

    const host::test::TCommandRun forced = Run({"send", "--item", "1", "--force"});
    ASSERT_EQ(forced.ExitCode, 0) << forced.Err;
    EXPECT_THAT(forced.Out, HasSubstr("item 1: attachment 2 (b.xml) is sent again (--force)"));
    const host::test::TCommandRun uploads = host::test::RunCommand(
        "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + "uploads"));
    EXPECT_EQ(json::parse(uploads.Out).as_array().size(), 2u) << "the first invoice went out once";
    EXPECT_EQ(json::parse(Run({"items", "show", "1"}).Out).at("sendState"), "done");
}

// The worst moment for a crash: the Box has taken the invoice and its answer is on the way. The attachment
// must be left in doubt, or the next send would upload it a second time.
TEST_F(InvoiceRoad, AProcessKilledWhileTheBoxAnswersItsUploadLeavesTheAttachmentInDoubt) {
    FBox = std::make_unique<boxsim::test::TBoxsim>(
        *FPki, std::vector<std::string>{"--participants", "8", "--latency-ms", "1500"});
    ASSERT_EQ(Run({"settings", "set", "BaseURL", FBox->BaseUrl()}).ExitCode, 0);
    const std::unique_ptr<hostapp::test::TChild> sending =
        Start({"send", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer});
    const std::string uploadsUrl = host::test::ShellQuote(FBox->ControlUrl() + "uploads");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (json::parse(host::test::RunCommand("curl --silent --fail " + uploadsUrl).Out).as_array().empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the invoice never reached the Box";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sending->Kill();
    sending->Wait();

    const json::value shown = json::parse(Run({"items", "show", "1"}).Out);
    EXPECT_EQ(shown.at("attachments").at(0).at("sendState"), "in doubt");
    EXPECT_NE(Run({"send", "--item", "1"}).ExitCode, 0);
    EXPECT_EQ(json::parse(host::test::RunCommand("curl --silent --fail " + uploadsUrl).Out).as_array().size(),
              1u);
}

// Two retrievals at once (two workstations, a standby server): each response is stored once, and the slower
// one does not fail.
TEST_F(InvoiceRoad, TwoRetrievalsAtOnceStoreEachResponseOnceAndBothSucceed) {
    for (const char* bill : {"1", "2"}) {
        ASSERT_EQ(Run({"send", Invoice(std::string(bill) + ".xml", AcceptingInsurer), "--to",
                       AcceptingInsurer, "--bill", bill})
                      .ExitCode,
                  0);
    }
    Run({"poll"});
    Run({"poll"});
    host::test::TCommandRun first;
    std::thread other([&] { first = Run({"retrieve"}); });
    const host::test::TCommandRun second = Run({"retrieve"});
    other.join();
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    const json::value items = json::parse(Run({"items", "list", "--json"}).Out);
    int received = 0;
    for (const json::value& item : items.as_array()) {
        received += item.at("direction") == "in" ? 1 : 0;
    }
    EXPECT_EQ(received, 2);
    EXPECT_EQ(Run({"retrieve"}).Out, "no new documents\n");
}

TEST_F(InvoiceRoad, AnInvoiceLargerThanTheBoxTakesIsRefusedBeforeItIsRead) {
    const std::string huge = FDirectory + "/huge.xml";
    boxsim::test::WriteFile(huge, "");
    std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);
    const host::test::TCommandRun refused = Run({"send", huge, "--to", AcceptingInsurer});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_THAT(refused.Err, HasSubstr("16777217 bytes, more than the 16777216"));
    const host::test::TCommandRun limited = Run({"send", Invoice("small.xml", AcceptingInsurer), "--to",
                                                 AcceptingInsurer, "--max-invoice-bytes", "100"});
    EXPECT_NE(limited.ExitCode, 0);
    EXPECT_EQ(Run({"items", "list"}).Out, "") << "nothing was stored";
}

// The limit is the largest size taken: a file of exactly N bytes goes, one of N + 1 bytes is refused.
TEST_F(InvoiceRoad, AnInvoiceOfExactlyTheLimitIsSentAndOneByteMoreIsRefused) {
    const std::string invoice = Invoice("limit.xml", AcceptingInsurer);
    const std::uintmax_t size = std::filesystem::file_size(invoice);
    const host::test::TCommandRun over =
        Run({"send", invoice, "--to", AcceptingInsurer, "--max-invoice-bytes", std::to_string(size - 1)});
    EXPECT_NE(over.ExitCode, 0);
    EXPECT_THAT(over.Err,
                HasSubstr(std::to_string(size) + " bytes, more than the " + std::to_string(size - 1)));
    EXPECT_EQ(Run({"items", "list"}).Out, "") << "nothing was stored";

    const host::test::TCommandRun exact =
        Run({"send", invoice, "--to", AcceptingInsurer, "--max-invoice-bytes", std::to_string(size)});
    ASSERT_EQ(exact.ExitCode, 0) << exact.Err;
    EXPECT_THAT(exact.Out, StartsWith("item 1 sent: ELA-"));
}

// An invoice made for MediData's test mode is not sent while TestMode is off: refused before anything goes
// out, with both named.
TEST_F(InvoiceRoad, ATestInvoiceIsRefusedWhileTestModeIsOff) {
    std::string invoice = boxsim::test::InvoiceFixture(AcceptingInsurer);
    invoice.replace(invoice.find(R"(modus="production")"), 18, R"(modus="test")");
    const std::string file = FDirectory + "/test.xml";
    boxsim::test::WriteFile(file, invoice);
    const host::test::TCommandRun refused = Run({"send", file, "--to", AcceptingInsurer});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_THAT(refused.Err,
                HasSubstr("The invoice of attachment 1 (test.xml) is made with modus \"test\", but "
                          "the setting TestMode is off and sends it as \"production\""));
    const host::test::TCommandRun uploads = host::test::RunCommand(
        "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + "uploads"));
    EXPECT_EQ(uploads.Out, "[]");

    ASSERT_EQ(Run({"settings", "set", "TestMode", "true"}).ExitCode, 0);
    const host::test::TCommandRun sent = Run({"send", "--item", "1"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
}

TEST_F(THostProgramTest, TheMediPortModeRunsTheRoadWithTheMediPortSimulator) {
    for (const std::vector<std::string>& command : {std::vector<std::string>{"init"},
                                                    {"settings", "set", "Mode", "MediPort"},
                                                    {"settings", "set", "SenderEan", "7601000000101"},
                                                    {"settings", "set", "RetrMessages", "true"}}) {
        ASSERT_EQ(Run(command).ExitCode, 0) << command[0];
    }
    const std::string file = FDirectory + "/4711.xml";
    boxsim::test::WriteFile(file, boxsim::test::InvoiceFixture(AcceptingInsurer));

    const host::test::TCommandRun withoutClient = Run({"send", file, "--bill", "4711"});
    EXPECT_NE(withoutClient.ExitCode, 0);
    EXPECT_THAT(withoutClient.Err,
                AllOf(HasSubstr("Klasse nicht registriert"), HasSubstr("--mediport-simulator")));

    const host::test::TCommandRun sent = Run({"--mediport-simulator", "send", file, "--bill", "4711"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_THAT(sent.Out, StartsWith("item 2 sent: 10"));
    EXPECT_EQ(Run({"--mediport-simulator", "poll"}).Out, "item 2: done\n");
    // The client's state before the response is taken in: restored later, the response is offered again, as
    // when an acknowledgement got lost.
    const std::string clientState = FDatabasePath + ".mediport-simulator.json";
    const std::string beforeRetrieval = boxsim::test::ReadFile(clientState);
    const host::test::TCommandRun retrieved = Run({"--mediport-simulator", "retrieve"});
    ASSERT_EQ(retrieved.ExitCode, 0) << retrieved.Err;
    EXPECT_THAT(retrieved.Out, HasSubstr("item 3: Rechnungsantwort R-Nr. 4711 from 7601000000002\n"));
    EXPECT_THAT(Run({"items", "show", "3", "--body"}).Out, HasSubstr("Angenommen"));
    EXPECT_EQ(Run({"--mediport-simulator", "retrieve"}).Out, "no new documents\n");

    boxsim::test::WriteFile(clientState, beforeRetrieval);
    EXPECT_THAT(
        Run({"--mediport-simulator", "retrieve"}).Out,
        HasSubstr("item 3: Rechnungsantwort R-Nr. 4711 from 7601000000002 (stored before, now confirmed)\n"));
    EXPECT_EQ(Run({"items", "list"}).Out.find("\n4\t"), std::string::npos)
        << "the response is not stored twice";
    EXPECT_EQ(Run({"--mediport-simulator", "retrieve"}).Out, "no new documents\n");
}

// The simulator is a COM server that the program loads: when it cannot take up its state, the command stops
// before it does anything, with the server's reason.
TEST_F(THostProgramTest, AMediPortSimulatorThatCannotReadItsStateStopsTheCommandWithItsReason) {
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    const std::string clientState = FDatabasePath + ".mediport-simulator.json";
    boxsim::test::WriteFile(clientState, "{\"nextMdid\": 1001, \"sent\": [");

    const host::test::TCommandRun listed = Run({"--mediport-simulator", "items", "list"});
    EXPECT_NE(listed.ExitCode, 0);
    EXPECT_THAT(listed.Err,
                AllOf(HasSubstr("/lib/medidata-mediport-simulator.so could not register its classes: "
                                "The MediPort simulator cannot read its state file " +
                                clientState + ": "),
                      HasSubstr("(HRESULT 0x80004005)")));
    EXPECT_EQ(boxsim::test::ReadFile(clientState), "{\"nextMdid\": 1001, \"sent\": [")
        << "the state is left as it was";
}

} // namespace
