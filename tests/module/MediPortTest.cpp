/*
 * Drives the MediPort communication provider of a data module against an installed simulator:
 * log-on reuse and renewal, log-off, sending attachments as documents, mapping transfer statuses
 * onto delivery states, and fetching and acknowledging responses. Each test gets its module from
 * TModuleFixture and registers a simulator that shares FState with the fixture. The tests then
 * call the provider's COM instance, which Instance() creates on first use. The simulator records
 * every call it gets, with its name, arguments and thread, and it keeps lists of sent and received
 * documents. After driving the instance, a test inspects those records, together with the fields
 * written back onto the items it built with Item().
 */
#include "BoxProviderSupport.hpp"
#include "host/com/ComRuntime.hpp"
#include "host/core/StringData.hpp"
#include "host/platform/Platform.hpp"
#include "mediport/_MediPortProvider.hpp"
#include "mediportsim/MediPortSimulator.hpp"

#include <gmock/gmock.h>
#include <thread>

namespace medidata::test {
namespace {

using host::TCommItemData;
using mediportsim::TCall;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Set in SetUp. It is expected as both the sender and the default certificate argument of
// Connect1, and as the recipient of retrieved responses.
constexpr const char* SenderEan = "7601000000101";
// The first participant the simulator generates: an insurer that accepts.
constexpr const char* AcceptingInsurer = "7601000000002";
// A participant the tests treat as a non-partner: sending to it succeeds only with the PrintCenter
// setting switched on.
constexpr const char* Stranger = "7609999999996";

// The expected XmlContent of a sent document is this same text, so comparing the two shows the
// invoice went out unchanged.
std::string Invoice(const std::string& receiver) {
    return boxsim::test::InvoiceFixture(receiver);
}

// A data module in the MediPort mode, the MediPort simulator installed, COM initialised in the test's thread.
class MediPort : public TModuleFixture {
protected:
    // The base SetUp runs first because it may skip the test and it opens the database and host
    // the module is created over. The sender EAN is set before any test asks for a log-on.
    void SetUp() override {
        TModuleFixture::SetUp();
        FModule = &CreateDataModule();
        FModule->SetSenderEan(SenderEan);
        mediportsim::RegisterMediPortSimulator(FState);
    }
    // The instance is released while the simulator is still registered, because destroying it logs
    // off and that Disconnect1 call must still reach the simulator.
    void TearDown() override {
        FInstance.reset();
        mediportsim::UnregisterMediPortSimulator();
    }

    // Because the instance is created lazily, settings changed and a simulator unregistered before
    // the first call are already in effect when the provider object is made.
    TMediPortProviderComInstance& Instance() {
        if (!FInstance) {
            FInstance = std::make_unique<TMediPortProviderComInstance>(
                FModule->CRMEDocumentCommunicationProviderClient->CommProviders(0));
        }
        return *FInstance;
    }

    // The calls the mailbox saw, by name, leaving out the IsConnected questions.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const TCall& call : FState->Calls()) {
            // IsConnected questions are dropped so expected sequences list only the log-ons,
            // log-offs and other calls that matter.
            if (call.Name != "IsConnected") {
                names.push_back(call.Name);
            }
        }
        return names;
    }
    std::vector<TCall> CallsNamed(const std::string& name) const {
        std::vector<TCall> calls;
        for (const TCall& call : FState->Calls()) {
            if (call.Name == name) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    // Adds no recipient when receiver is empty, so the provider must take the receiver from the
    // invoice. It makes one attachment per entry of metaValues, and the default single empty list
    // gives one attachment. References run R-1, R-2, and so on, and an empty meta list is stored
    // as empty bytes rather than as a serialised empty list.
    static std::shared_ptr<TCommItemData> Item(const std::string& receiver, const std::string& xmlReceiver,
                                               const std::vector<host::TNamedVariantList>& metaValues = {
                                                   {}}) {
        auto item = std::make_shared<TCommItemData>();
        if (!receiver.empty()) {
            item->Recipients.Add().SetAddress(receiver);
        }
        for (std::size_t i = 0; i < metaValues.size(); ++i) {
            host::TAttachement& attachment = item->Attachements.Add();
            const std::string invoice = Invoice(xmlReceiver);
            attachment.GetData().Write(invoice.data(), invoice.size());
            attachment.Reference = "R-" + std::to_string(i + 1);
            attachment.MetaValues = metaValues[i].Count() > 0 ? metaValues[i].ToBytes() : host::TBytes{};
        }
        return item;
    }

    // Initialises COM in the test's thread. As the first member it is destroyed last, after
    // FInstance and FState.
    const host::com::TComApartment FApartment;
    // Shared with the simulator registered in SetUp, so a test can both steer the mailbox
    // (failures, transfer statuses, received documents) and read back what it saw.
    const std::shared_ptr<mediportsim::TMediPortState> FState =
        std::make_shared<mediportsim::TMediPortState>(8);
    // Points into the fixture's plug-in, which owns the module; it is not deleted here.
    TdmMediPortMain* FModule = nullptr;
    std::unique_ptr<TMediPortProviderComInstance> FInstance;
};

TEST_F(MediPort, OneLogOnServesUntilAnEanTheDayOrTheThreadChanges) {
    // The clock starts at 8 o'clock so that adding 17 hours later crosses midnight.
    const host::TDateTime morning = host::Today() + std::chrono::hours(8);
    host::TScopedClockOverride clock(morning);
    Instance().ConnectMailBox();
    ASSERT_EQ(CallsNamed("Connect1").size(), 1u);
    // The fourth argument is the test-mode flag, "0" while test mode is off. Without a certificate
    // EAN, the sender EAN is passed as the certificate too.
    EXPECT_THAT(CallsNamed("Connect1")[0].Arguments,
                ElementsAre("Lumora therapy", SenderEan, SenderEan, "0", "0"));

    // A repeated connect, and a certificate EAN equal to the sender's, both leave the effective
    // log-on unchanged and are served by the existing connection.
    Instance().ConnectMailBox();
    FModule->SetCertificateEan(SenderEan);
    Instance().ConnectMailBox();
    EXPECT_EQ(CallsNamed("Connect1").size(), 1u) << "the same effective certificate EAN needs no new log-on";

    // A different certificate EAN renews the log-on, and test mode now shows as "-1".
    FModule->SetCertificateEan("7601000000118");
    FModule->SetMediPortTestMode(true);
    Instance().ConnectMailBox();
    ASSERT_EQ(CallsNamed("Connect1").size(), 2u);
    EXPECT_THAT(CallsNamed("Connect1")[1].Arguments,
                ElementsAre("Lumora therapy", SenderEan, "7601000000118", "-1", "0"));

    // 8 + 17 = 25 hours after today's start, so the clock is one hour into the next day.
    host::SetClockOverride(morning + std::chrono::hours(17));
    Instance().ConnectMailBox();
    EXPECT_EQ(CallsNamed("Connect1").size(), 3u) << "a new day logs on anew";

    // The thread opens its own apartment because COM must be initialised in every thread that uses
    // the instance. Its two connects produce a single log-on.
    std::thread other([&] {
        const host::com::TComApartment apartment;
        Instance().ConnectMailBox();
        Instance().ConnectMailBox();
    });
    other.join();
    ASSERT_EQ(CallsNamed("Connect1").size(), 4u) << "another thread logs on once for itself";
    EXPECT_NE(CallsNamed("Connect1")[3].Thread, host::platform::CurrentThreadId());
    // There were three renewals: the certificate EAN change, the new day and the other thread. The
    // first log-on had nothing to log off.
    EXPECT_EQ(CallsNamed("Disconnect1").size(), 3u) << "every renewal logged the old connection off first";
}

// An empty sender EAN is refused before the mailbox is called, with the German message the user
// sees.
TEST_F(MediPort, WithoutASenderEanNothingIsLoggedOn) {
    FModule->SetSenderEan("");
    try {
        Instance().ConnectMailBox();
        FAIL() << "logged on without a sender EAN";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(
            error.Message(),
            "Die SenderEAN fehlt! Konfigurieren Sie bitte die EAN-Nummer in den MediPort-Einstellungen.");
    }
    EXPECT_TRUE(CallsNamed("Connect1").empty());

    // After a successful log-on, clearing the EAN still logs the old connection off before the
    // refusal, and no second Connect1 follows.
    FModule->SetSenderEan(SenderEan);
    Instance().ConnectMailBox();
    FModule->SetSenderEan("");
    EXPECT_THROW(Instance().ConnectMailBox(), EMediPortException);
    EXPECT_THAT(CallNames(), ElementsAre("Connect1", "Disconnect1"))
        << "the old connection is logged off first";
}

// Disconnecting without an earlier log-on calls nothing, while destroying a connected instance
// logs off.
TEST_F(MediPort, OnlyWhatTheInstanceLoggedOnIsLoggedOffAndDestructionLogsOff) {
    Instance().DisconnectMailBox();
    EXPECT_TRUE(CallNames().empty());
    Instance().ConnectMailBox();
    FInstance.reset();
    EXPECT_THAT(CallNames(), ElementsAre("Connect1", "Disconnect1"));
}

// Each attachment is sent as its own document. Its Mdid is written back as the attachment's
// ExternalIdentifier, and the first attachment's identifier becomes the item's IdentifierText.
// SendTime comes from the overridden clock.
TEST_F(MediPort, EachAttachmentBecomesADocumentAndItsIdentifierIsWrittenBack) {
    const host::TDateTime moment = host::Today() + std::chrono::hours(11);
    host::TScopedClockOverride clock(moment);
    const auto item = Item(AcceptingInsurer, AcceptingInsurer, {{}, {}});
    Instance().SendSingle(item, nullptr);

    const auto sent = FState->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(item->Attachements.Item(0).ExternalIdentifier, std::to_string(sent[0].Mdid));
    EXPECT_EQ(item->Attachements.Item(1).ExternalIdentifier, std::to_string(sent[1].Mdid));
    EXPECT_EQ(item->Attachements.Item(1).SendState, host::cisDone);
    EXPECT_EQ(item->IdentifierText, item->Attachements.Item(0).ExternalIdentifier);
    EXPECT_EQ(item->SendState, host::cisDone);
    EXPECT_EQ(item->SendTime, moment);
    EXPECT_EQ(sent[0].ReceiverEan, AcceptingInsurer);
    EXPECT_EQ(sent[0].SenderDocID, "R-1");
    EXPECT_FALSE(sent[0].PrintCenter);
    EXPECT_EQ(sent[0].PrintLanguage, 7) << "German, as the invoice's language attribute says";
    EXPECT_EQ(sent[0].XmlContent, Invoice(AcceptingInsurer));
}

// The first four fields are inputs (setting, item receiver, meta values); the last four are the
// fields the sent document is expected to carry.
struct TDocumentCase {
    const char* Name;
    bool EnablePrintCenter;
    std::string Receiver; // of the item; empty: the invoice's own
    std::vector<std::pair<std::string, host::TVariant>> MetaValues;
    std::string ReceiverEan;
    std::string SenderDocID;
    bool PrintCenter;
    std::int32_t PrintLanguage;
};

TEST_F(MediPort, MetaValuesAndSettingsShapeTheDocument) {
    // The cases show that BILLNUMBER replaces the reference as SenderDocID and that DATALANGUAGE
    // picks the print language regardless of capitals: french 12, italian 16, english 9, German 7.
    // A PrintCenter meta value overrides the setting both ways, and Stranger is accepted while
    // PrintCenter is on.
    const std::vector<TDocumentCase> cases{
        {"plain", false, AcceptingInsurer, {}, AcceptingInsurer, "R-1", false, 7},
        {"receiver from the invoice", false, "", {}, AcceptingInsurer, "R-1", false, 7},
        {"bill number",
         false,
         AcceptingInsurer,
         {{"BILLNUMBER", "4711-2"}},
         AcceptingInsurer,
         "4711-2",
         false,
         7},
        {"french", false, AcceptingInsurer, {{"DATALANGUAGE", "french"}}, AcceptingInsurer, "R-1", false, 12},
        {"italian",
         false,
         AcceptingInsurer,
         {{"DATALANGUAGE", "italian"}},
         AcceptingInsurer,
         "R-1",
         false,
         16},
        {"english",
         false,
         AcceptingInsurer,
         {{"DATALANGUAGE", "english"}},
         AcceptingInsurer,
         "R-1",
         false,
         9},
        {"German in capitals",
         false,
         AcceptingInsurer,
         {{"DATALANGUAGE", "German"}},
         AcceptingInsurer,
         "R-1",
         false,
         7},
        {"PrintCenter setting", true, Stranger, {}, Stranger, "R-1", true, 7},
        {"PrintCenter by meta value",
         false,
         AcceptingInsurer,
         {{"PrintCenter", true}},
         AcceptingInsurer,
         "R-1",
         true,
         7},
        {"no PrintCenter by meta value", true, Stranger, {{"PrintCenter", false}}, Stranger, "R-1", false, 7},
    };
    // One instance serves every case, so each setting change must reach a provider that already
    // exists. Checking sent.back() looks only at this case's document.
    for (const TDocumentCase& document : cases) {
        FModule->SetEnablePrintCenter(document.EnablePrintCenter);
        host::TNamedVariantList metaValues;
        for (const auto& [name, value] : document.MetaValues) {
            metaValues.SetValue(name, value);
        }
        // The invoice is always addressed to AcceptingInsurer; only the item's recipient varies,
        // and an empty one falls back to the invoice's receiver.
        Instance().SendSingle(Item(document.Receiver, AcceptingInsurer, {metaValues}), nullptr);
        const auto sent = FState->Sent();
        ASSERT_FALSE(sent.empty()) << document.Name;
        EXPECT_EQ(sent.back().ReceiverEan, document.ReceiverEan) << document.Name;
        EXPECT_EQ(sent.back().SenderDocID, document.SenderDocID) << document.Name;
        EXPECT_EQ(sent.back().PrintCenter, document.PrintCenter) << document.Name;
        EXPECT_EQ(sent.back().PrintLanguage, document.PrintLanguage) << document.Name;
    }
}

// The meta value cannot stand in for the setting for a non-partner. The abort comes before
// anything is sent, and the item's SendState stays cisNone.
TEST_F(MediPort, ANonPartnerNeedsThePrintCenterSettingEvenWhenTheMetaValueAsksForIt) {
    host::TNamedVariantList metaValues;
    metaValues.SetValue("PrintCenter", true);
    const auto item = Item(Stranger, AcceptingInsurer, {metaValues});
    try {
        Instance().SendSingle(item, nullptr);
        FAIL() << "a non-partner was sent without PrintCenter";
    } catch (const EMediPortAbortException& error) {
        EXPECT_EQ(error.Message(), std::string("GLN \"") + Stranger +
                                       "\" is not MediData partner. Can't continue without PrintCenter!");
    }
    EXPECT_TRUE(FState->Sent().empty());
    EXPECT_EQ(item->SendState, host::cisNone);
}

TEST_F(MediPort, ABrokenTransferKeepsTheIdentifierItGotAndStopsTheItem) {
    // Three attachments are prepared, but the break leaves only two documents recorded as sent.
    const auto item = Item(AcceptingInsurer, AcceptingInsurer, {{}, {}, {}});
    // As the expectations below show, the transfer breaks on the second attachment after its
    // identifier was assigned. Both identifiers are kept, the third attachment is never sent, and
    // the item is not marked done.
    FState->FailSendAfterIdentifier(1);
    try {
        Instance().SendSingle(item, nullptr);
        FAIL() << "a broken transfer passed";
    } catch (const host::com::EOleSysError& error) {
        EXPECT_THAT(error.Message(), HasSubstr("Die Übermittlung wurde unterbrochen"));
    }
    const auto sent = FState->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(item->Attachements.Item(0).ExternalIdentifier, std::to_string(sent[0].Mdid));
    EXPECT_EQ(item->Attachements.Item(1).ExternalIdentifier, std::to_string(sent[1].Mdid));
    EXPECT_EQ(item->Attachements.Item(1).SendState, host::cisDone);
    EXPECT_EQ(item->Attachements.Item(2).SendState, host::cisNone);
    EXPECT_EQ(item->SendState, host::cisNone);
}

TEST_F(MediPort, TransferStatusesMapOntoDeliveryStates) {
    struct TStatusCase {
        std::int32_t Status;
        int State;
    };
    // Pairs of simulator transfer status and expected delivery state. Both attachment and item
    // must take the expected state.
    const std::vector<TStatusCase> cases{
        {2, 2},    {8, 2},       {16, 2},      {32, 2},     {64, 2},     {128, 2},     {256, 2},
        {512, 2},  {1024, 2},    {4096, 2},    {8192, 2},   {16384, 2},  {4194304, 2}, {4, 3},
        {2048, 3}, {32768, 3},   {65536, 3},   {131072, 3}, {262144, 3}, {524288, 3},  {0, 1},
        {1, 1},    {1048576, 1}, {2097152, 1}, {6, 1},
    };
    const auto item = Item(AcceptingInsurer, AcceptingInsurer);
    Instance().SendSingle(item, nullptr);
    const std::int32_t mdid = FState->Sent().at(0).Mdid;
    for (const TStatusCase& status : cases) {
        // Each pass first resets the attachment's delivery state, so every case starts from the
        // same state rather than from the previous case's result.
        item->Attachements.Item(0).DeliveryState = host::cisInProgress;
        FState->SetTransferStatus(mdid, status.Status);
        Instance().RetreiveDeliveryState(item);
        EXPECT_EQ(item->Attachements.Item(0).DeliveryState, status.State) << status.Status;
        EXPECT_EQ(item->DeliveryState, status.State) << status.Status;
    }
}

TEST_F(MediPort, DeliveryStatesFollowTheClientAndNeedAnIdentifier) {
    // Two documents are sent, so the item's state depends on both attachments' statuses.
    FModule->SetEnablePrintCenter(true);
    const auto item = Item(AcceptingInsurer, AcceptingInsurer, {{}, {}});
    Instance().SendSingle(item, nullptr);
    // With this status the attachment and the item keep their earlier state of cisNone.
    FState->SetTransferStatus(FState->Sent().at(0).Mdid, 1);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisNone) << "still queued: unchanged";
    EXPECT_EQ(item->DeliveryState, host::cisNone);

    // With these two statuses the item ends cisFailed, derived from both attachments.
    FState->SetTransferStatus(FState->Sent().at(1).Mdid, 4);
    FState->SetTransferStatus(FState->Sent().at(0).Mdid, 2);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->DeliveryState, host::cisFailed);

    // Not sent yet (an attachment of a partly sent item): nothing to ask for.
    const auto never = Item(AcceptingInsurer, AcceptingInsurer);
    Instance().RetreiveDeliveryState(never);
    EXPECT_EQ(never->Attachements.Item(0).DeliveryState, host::cisNone);

    // Once the attachment counts as in doubt, a delivery state is required, and the missing
    // identifier raises an error.
    never->Attachements.Item(0).SendState = host::cisInDoubt;
    try {
        Instance().RetreiveDeliveryState(never);
        FAIL() << "a delivery state without identifier";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(error.Message(), "MID not found on attachement, maybe not sent yet?");
    }
}

TEST_F(MediPort, AResponseBecomesAnItemHeldByItsDocumentUntilStoredThenAcknowledged) {
    // The bill row is what the response's bill number is resolved against: its id must come back
    // as the billid processing value.
    const std::int64_t bill = host::db::AsInt64(
        FDatabase->Query("INSERT INTO bill_list (billnumber) VALUES (4711) RETURNING id").at(0).at(0));
    FModule->SetRetreiveMediPortMessages(true);
    FModule->SetMediPortBillAnswereActionTypeDBID(5);
    host::TNamedVariantList metaValues;
    metaValues.SetValue("BILLNUMBER", "4711");
    const auto sent = Item(AcceptingInsurer, AcceptingInsurer, {metaValues});
    Instance().SendSingle(sent, nullptr);
    // Querying the delivery state lets the simulator answer the document, and that answer is what
    // RetreiveMessages then fetches.
    Instance().RetreiveDeliveryState(sent);
    ASSERT_EQ(sent->DeliveryState, host::cisDone);

    const auto logger = std::make_shared<TRecordingLogger>();
    std::shared_ptr<host::INxCommItemDataList> items;
    // Fills items and returns true only when there are responses. Each item keeps its source
    // document in Source until it is stored.
    ASSERT_TRUE(Instance().RetreiveMessages(items, logger));
    ASSERT_EQ(items->Count(), 1);
    const auto& item = dynamic_cast<const TCommItemData&>(*items->Item(0));
    EXPECT_EQ(item.IdentifierText, std::to_string(FState->Received().at(0).Mdid));
    ASSERT_TRUE(item.Date.has_value());
    EXPECT_EQ(item.SenderAddress, AcceptingInsurer);
    ASSERT_EQ(item.Recipients.Count(), 1);
    EXPECT_EQ(item.Recipients.Item(0).Address(), SenderEan);
    EXPECT_EQ(item.Subject, "Rechnungsantwort R-Nr. 4711");
    EXPECT_EQ(item.Attachements.Item(0).FileName(), "Antwort R-2024-0815.xml");
    EXPECT_THAT(host::StringOf(item.Attachements.Item(0).GetData().Bytes()), HasSubstr("invoice:response"));
    EXPECT_THAT(item.Body, AllOf(StartsWith("<html"), HasSubstr("Angenommen")));
    // BILLNUMBER is carried over from the sent document's meta values into the response's meta
    // data.
    EXPECT_EQ(host::TNamedVariantList::FromBytes(item.MetaData).ValueOf("BILLNUMBER").AsString(), "4711");
    const host::TNamedVariantList& processing = item.GetMetaProcessingValues();
    ASSERT_EQ(processing.Count(), 2);
    // billid comes from the bill row inserted above; actiontypeid comes from the setting made
    // earlier in this test.
    EXPECT_EQ(processing.ValueOf("billid").AsInt64(), bill);
    EXPECT_EQ(processing.ValueOf("actiontypeid").AsInt64(), 5);
    EXPECT_NE(item.GetSource(), nullptr);
    ASSERT_EQ(logger->Lines.size(), 1u);
    EXPECT_EQ(logger->Lines[0].Text, "Downloading 1 messages from MediPort");

    // Storing acknowledges the documents, which empties the simulator's received list and clears
    // each item's Source.
    Instance().RetreivedMessagesStored(items, logger);
    EXPECT_TRUE(FState->Received().empty());
    EXPECT_EQ(items->Item(0)->GetSource(), nullptr);
    try {
        // A second acknowledgement finds no Source and fails an assertion instead of acknowledging
        // again.
        Instance().RetreivedMessagesStored(items, logger);
        FAIL() << "a document was acknowledged twice";
    } catch (const host::EAssertionFailed& error) {
        EXPECT_EQ(error.Message(),
                  "Document.Source missing. Can process documents from previous RetreiveMessages call only!");
    }
    std::shared_ptr<host::INxCommItemDataList> none;
    // With nothing left to fetch, the call returns false and leaves the list null.
    EXPECT_FALSE(Instance().RetreiveMessages(none, logger));
    EXPECT_EQ(none, nullptr);
}

// A response the style sheet cannot render is a response all the same: taken in with a plain body, logged,
// and it holds back none of the others.
TEST_F(MediPort, AResponseThatCannotBeRenderedIsTakenInWithAPlainBodyBesideTheOthers) {
    FModule->SetRetreiveMediPortMessages(true);
    mediportsim::TReceivedDocument broken;
    broken.Mdid = 9001;
    broken.SenderEan = AcceptingInsurer;
    broken.SenderDocID = "17";
    broken.Subject = "Antwort 17";
    broken.XmlContent = "this is no XML";
    // The broken response is queued before the real one, so it comes first in the retrieved list.
    FState->AddReceived(broken);
    const auto sent = Item(AcceptingInsurer, AcceptingInsurer);
    Instance().SendSingle(sent, nullptr);
    Instance().RetreiveDeliveryState(sent);

    const auto logger = std::make_shared<TRecordingLogger>();
    std::shared_ptr<host::INxCommItemDataList> items;
    ASSERT_TRUE(Instance().RetreiveMessages(items, logger));
    ASSERT_EQ(items->Count(), 2);
    const auto& plain = dynamic_cast<const TCommItemData&>(*items->Item(0));
    EXPECT_EQ(plain.BodyFormat, host::cbfPlainText);
    EXPECT_THAT(plain.Body, HasSubstr("kann nicht als Seite dargestellt werden"));
    const auto& rendered = dynamic_cast<const TCommItemData&>(*items->Item(1));
    EXPECT_THAT(rendered.Body, StartsWith("<html"));
    // The first line reports the download count. The second names the failed response by its bill
    // number, followed by the reason.
    ASSERT_EQ(logger->Lines.size(), 2u);
    EXPECT_THAT(logger->Lines[1].Text, StartsWith("Rechnungsantwort R-Nr. 17: "));
    Instance().RetreivedMessagesStored(items, logger);
    EXPECT_TRUE(FState->Received().empty());
}

// With retrieval off, RetreiveMessages returns false without making any call, not even an
// IsConnected question.
TEST_F(MediPort, WithoutRetrievalSwitchedOnTheMailboxIsNotAsked) {
    std::shared_ptr<host::INxCommItemDataList> items;
    EXPECT_FALSE(Instance().RetreiveMessages(items, nullptr));
    EXPECT_EQ(items, nullptr);
    EXPECT_TRUE(FState->Calls().empty());
}

TEST_F(MediPort, WithoutTheMediPortClientTheFailureSaysSo) {
    // With no simulator registered, creating the COM client fails with the class-not-registered
    // code and the system's text for it.
    mediportsim::UnregisterMediPortSimulator();
    try {
        Instance().ConnectMailBox();
        FAIL() << "a mailbox without a MediPort client";
    } catch (const host::com::EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), host::com::REGDB_E_CLASSNOTREG);
        EXPECT_THAT(error.Message(), HasSubstr("Klasse nicht registriert"));
    }
}

} // namespace
} // namespace medidata::test
