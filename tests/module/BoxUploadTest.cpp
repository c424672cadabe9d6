/*
 * Checks uploads to the simulated Box end to end: what each upload's info document holds, how
 * references, send states and send time are written back to the item, when a send stops before any
 * request, and how delivery state is followed afterwards. Most tests send items built by the
 * fixture's Item helper and then read the simulator's record of uploads through Uploads(). Each
 * entry there carries the info object, the invoice in base64 and the transmissionReference.
 * Settings such as PrintCenter and test mode are set on FModule before each send. A wrapper item
 * without the contract's extensions, and a scripted server for an answer the simulator does not
 * give, cover the remaining paths.
 */
#include "BoxProviderSupport.hpp"
#include "boxsim/Base64.hpp"
#include "boxsim/BoxsimProcess.hpp"
#include "host/core/StringData.hpp"
#include "host/net/TrustStore.hpp"

#include <boost/json.hpp>
#include <gmock/gmock.h>

namespace medidata::test {
namespace {

namespace json = boost::json;
using host::TCommItemData;
using testing::HasSubstr;

class BoxUpload : public TBoxsimProviderFixture {
protected:
    // Serializes the upload's info object. Boost.JSON keeps members in insertion order, so
    // comparing against this text also fixes the order in which the module writes the keys.
    static std::string InfoText(const json::value& upload) { return json::serialize(upload.at("info")); }
};

TEST_P(BoxUpload, EveryAttachmentIsUploadedAndTheReferencesAreWrittenBack) {
    // A fixed clock lets the item's send time be compared exactly.
    const host::TDateTime moment = host::Today() + std::chrono::hours(10);
    host::TScopedClockOverride clock(moment);
    const auto item = Item(FParticipant, {{}, {}});
    Instance().SendSingle(item, nullptr);

    const json::array uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const json::value& upload = uploads[static_cast<std::size_t>(i)];
        const host::TAttachement& attachment = item->Attachements.Item(i);
        EXPECT_EQ(attachment.ExternalIdentifier, upload.at("transmissionReference").as_string());
        EXPECT_FALSE(attachment.ExternalIdentifier.empty());
        EXPECT_EQ(attachment.SendState, host::cisDone);
        // Attachment i gets documentReference R-(i+1); for example, the second attachment gets
        // R-2.
        EXPECT_EQ(InfoText(upload), R"({"toOrganization":")" + FParticipant + R"(","documentReference":"R-)" +
                                        std::to_string(i + 1) +
                                        R"(","modus":"production","toPatient":false})");
        // The simulator records the invoice in base64, so the expectation encodes the fixture's
        // invoice the same way.
        EXPECT_EQ(upload.at("invoice").as_string(), boxsim::Base64(Invoice(FParticipant)));
    }
    // The item's own identifier is the first attachment's reference.
    EXPECT_EQ(item->GetExternalIdentifier(), item->GetAttachmentExternalIdentifier(0));
    EXPECT_EQ(item->SendState, host::cisDone);
    EXPECT_EQ(item->SendTime, moment);
}

// One way of addressing and describing a single invoice, and the info document it must produce.
struct TInfoCase {
    const char* Name;
    // These three flags are applied to FModule before the case's send.
    bool EnablePrintCenter;
    bool AutoEnablePrintCenter;
    bool TestMode;
    std::string Receiver; // "participant": a GLN of the directory
    // Set on a single TNamedVariantList that is given to the item's only attachment.
    std::vector<std::pair<std::string, host::TVariant>> MetaValues;
    std::string ExpectedInfo; // "PARTICIPANT" stands for that GLN
};

TEST_P(BoxUpload, TheInfoDocumentFollowsReceiverPrintCenterAndMetaValues) {
    // Key order differs between cases: without a receiver, documentReference comes first and
    // toOrganization follows modus, and the comparison is textual. Only a lower-case full language
    // name adds printLanguage; "German", "de" and a null value add nothing.
    const std::vector<TInfoCase> cases{
        {"plain",
         false,
         false,
         false,
         "participant",
         {},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false})"},
        {"test mode",
         false,
         false,
         true,
         "participant",
         {},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"test","toPatient":false})"},
        {"PrintCenter for a bill without receiver",
         true,
         true,
         false,
         "",
         {},
         R"({"documentReference":"R-1","modus":"production","toOrganization":"2000000000008","toPatient":true})"},
        {"automatic PrintCenter needs no customer",
         true,
         true,
         false,
         "",
         {{"BILLID", std::int64_t{999}}},
         R"({"documentReference":"R-1","modus":"production","toOrganization":"2000000000008","toPatient":true})"},
        {"PrintCenter with a receiver",
         true,
         true,
         false,
         "participant",
         {},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":true})"},
        {"PrintCenter on but no copy by default",
         true,
         false,
         false,
         "participant",
         {},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false})"},
        {"unknown receiver placeholder",
         false,
         false,
         false,
         "0000000000000",
         {},
         R"({"toOrganization":"0000000000000","documentReference":"R-1","modus":"production","toPatient":false})"},
        {"bill number replaces the reference",
         false,
         false,
         false,
         "participant",
         {{"BILLNUMBER", "4711-2"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"4711-2","modus":"production","toPatient":false})"},
        {"german",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "german"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false,)"
         R"("printLanguage":"de"})"},
        {"french",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "french"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false,)"
         R"("printLanguage":"fr"})"},
        {"italian",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "italian"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false,)"
         R"("printLanguage":"it"})"},
        {"english",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "english"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false,)"
         R"("printLanguage":"en"})"},
        {"German in capitals",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "German"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false})"},
        {"language code",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", "de"}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false})"},
        {"null language",
         false,
         false,
         false,
         "participant",
         {{"DATALANGUAGE", host::TVariant()}},
         R"({"toOrganization":"PARTICIPANT","documentReference":"R-1","modus":"production","toPatient":false})"},
    };
    // Every case sets all three settings, so none inherits them from the case before. Uploads pile
    // up in the simulator, so each case reads only the last one.
    for (const TInfoCase& info : cases) {
        FModule->SetEnablePrintCenter(info.EnablePrintCenter);
        FModule->SetAutoEnablePrintCenter(info.AutoEnablePrintCenter);
        FModule->SetMediPortTestMode(info.TestMode);
        host::TNamedVariantList metaValues;
        for (const auto& [name, value] : info.MetaValues) {
            metaValues.SetValue(name, value);
        }
        const std::string receiver = info.Receiver == "participant" ? FParticipant : info.Receiver;
        const auto item = Item(receiver, {metaValues});
        // 18 is the length of modus="production". The root attribute is rewritten so that the
        // invoice matches the test setting instead of being refused.
        if (info.TestMode) {
            // A test-mode upload carries a test invoice: the other kind is refused.
            std::string invoice = host::StringOf(item->Attachements.Item(0).GetData().Bytes());
            invoice.replace(invoice.find(R"(modus="production")"), 18, R"(modus="test")");
            host::BinaryDataToStream(host::BytesOf(invoice), item->Attachements.Item(0).GetData());
        }
        Instance().SendSingle(item, nullptr);

        std::string expected = info.ExpectedInfo;
        // Only the first "PARTICIPANT" is replaced; 11 is its length, and no expected text holds
        // it twice.
        if (const auto at = expected.find("PARTICIPANT"); at != std::string::npos) {
            expected.replace(at, 11, FParticipant);
        }
        const json::array uploads = Uploads();
        ASSERT_FALSE(uploads.empty()) << info.Name;
        EXPECT_EQ(InfoText(uploads.back()), expected) << info.Name;
    }
}

// Customer 900001 refuses copies (sendbillcopy 0) and bill 42 is theirs. With the automatic copy
// off and no receiver, the send aborts before any upload.
TEST_P(BoxUpload, ACustomerWhoWantsNoCopyStopsABillWithoutReceiver) {
    FDatabase->Execute(
        "INSERT INTO adrpro_addresses_det (id, companyname, sendbillcopy) VALUES (900001, 'P', 0)");
    FDatabase->Execute("INSERT INTO bill_list (id, billnumber, customerid) VALUES (42, 4711, 900001)");
    FModule->SetEnablePrintCenter(true);
    FModule->SetAutoEnablePrintCenter(false);
    host::TNamedVariantList metaValues;
    metaValues.SetValue("BILLID", std::int64_t{42});
    const auto item = Item("", {metaValues});
    try {
        Instance().SendSingle(item, nullptr);
        FAIL() << "a bill without receiver and without PrintCenter was sent";
    } catch (const EMediPortAbortException& error) {
        EXPECT_EQ(error.Message(), "GLN of receiver is empty. Can't send without PrintCenter!");
    }
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(item->SendState, host::cisNone);
}

TEST_P(BoxUpload, ReceiversOutsideTheDirectoryNeedPrintCenter) {
    // A GLN that the simulator's directory does not list.
    const std::string stranger = "7609999999996";
    const auto item = Item(stranger);
    try {
        Instance().SendSingle(item, nullptr);
        FAIL() << "an unknown receiver was accepted without PrintCenter";
    } catch (const EMediPortAbortException& error) {
        EXPECT_EQ(error.Message(), "GLN \"" + stranger +
                                       "\" is not in MediData partner list. Can't continue without "
                                       "Patientportal&PrintCenter!");
    }
    EXPECT_TRUE(Uploads().empty());

    // With PrintCenter the upload goes ahead; this Box then refuses the receiver itself, with its own words.
    FModule->SetEnablePrintCenter(true);
    // The abort handler is checked before the general one, so a stop by the module itself is told
    // apart from the Box's own refusal.
    try {
        Instance().SendSingle(Item(stranger), nullptr);
        FAIL() << "the simulator took an unknown receiver";
    } catch (const EMediPortAbortException&) {
        FAIL() << "the module stopped an upload that PrintCenter allows";
    } catch (const EMediPortException& error) {
        EXPECT_THAT(error.Message(), HasSubstr(stranger));
        // The Box's refusal is reported with the upload URL on its own line, after a CRLF.
        EXPECT_THAT(error.Message(), HasSubstr("\r\nURL: " + FBox->BaseUrl() + "ela/uploads"));
    }
}

// Nothing went out, so the item gets no send time: the time says when something was uploaded.
TEST_P(BoxUpload, AnItemWithoutAttachmentsIsMarkedSentWithoutARequest) {
    // An item with no attachments; the identifier set beforehand must survive the send.
    const auto item = Item(FParticipant, {});
    item->SetExternalIdentifier(host::StrToStringData("kept"));
    Instance().SendSingle(item, nullptr);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(item->SendState, host::cisDone);
    EXPECT_FALSE(item->SendTime.has_value());
    EXPECT_EQ(host::StringDataToStr(item->GetExternalIdentifier(), false), "kept");
}

// An attachment without content holds no invoice: the item stops before anything goes to the Box.
TEST_P(BoxUpload, AnAttachmentWithoutContentIsNoInvoiceAndNothingIsUploaded) {
    const auto item = Item(FParticipant, {{}, {}});
    // Truncates the second attachment to zero bytes while the first stays valid.
    item->Attachements.Item(1).GetData().SetSize(0);
    try {
        Instance().SendSingle(item, nullptr);
        FAIL() << "an empty attachment was sent";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(error.Message(), "No electronic invoice xml found!");
    }
    // Attachments are checked one by one while sending, so the first one is already at the Box
    // when the second is refused.
    EXPECT_EQ(Uploads().size(), 1u) << "only the attachment before it went out";
    EXPECT_EQ(item->Attachements.Item(1).SendState, host::cisNone);
    EXPECT_NE(item->SendState, host::cisDone);
}

// Sending on an item whose attachments all went out uploads nothing and keeps the time they went.
TEST_P(BoxUpload, ASendThatUploadsNothingKeepsTheSendTime) {
    const host::TDateTime sent = host::Today() + std::chrono::hours(9);
    const auto item = Item(FParticipant, {{}, {}});
    {
        host::TScopedClockOverride clock(sent);
        Instance().SendSingle(item, nullptr);
    }
    ASSERT_EQ(item->SendTime, sent);
    {
        // One hour later nothing is uploaded, so SendTime must still be the first moment.
        host::TScopedClockOverride clock(sent + std::chrono::hours(1));
        Instance().SendSingle(item, nullptr);
    }
    EXPECT_EQ(Uploads().size(), 2u);
    EXPECT_EQ(item->SendState, host::cisDone);
    EXPECT_EQ(item->SendTime, sent);
}

// An item of a host that offers only the operations every host has, kept in a host item of ours to look at.
class TItemWithoutExtensions : public host::INxCommItemData {
public:
    // Holds a reference, so the wrapped item must outlive the wrapper. Each override forwards
    // unchanged, and the test reads the results from the wrapped item.
    explicit TItemWithoutExtensions(TCommItemData& item) : FItem(item) {}
    void SetSendState(int state) override { FItem.SetSendState(state); }
    void SetExternalIdentifier(const host::TStringData& identifier) override {
        FItem.SetExternalIdentifier(identifier);
    }
    void SetSendTime(host::TDateTime moment) override { FItem.SetSendTime(moment); }
    int GetAttachmentCount() const override { return FItem.GetAttachmentCount(); }
    void GetAttachmentContent(int index, host::TStream& content, host::TStringData& reference,
                              host::TStringData& fileName) const override {
        FItem.GetAttachmentContent(index, content, reference, fileName);
    }
    host::TBytes GetAttachmentMetaValues(int index) const override {
        return FItem.GetAttachmentMetaValues(index);
    }
    host::TStringData GetAttachmentExternalIdentifier(int index) const override {
        return FItem.GetAttachmentExternalIdentifier(index);
    }
    void SetAttachmentExternalIdentifier(int index, const host::TStringData& identifier) override {
        FItem.SetAttachmentExternalIdentifier(index, identifier);
    }
    int GetAttachmentDeliveryState(int index) const override {
        return FItem.GetAttachmentDeliveryState(index);
    }
    void SetAttachmentSendState(int index, int state) override { FItem.SetAttachmentSendState(index, state); }
    void SetAttachmentDeliveryState(int index, int state) override {
        FItem.SetAttachmentDeliveryState(index, state);
    }
    int GetRecipientCount() const override { return FItem.GetRecipientCount(); }
    host::TStringData GetRecipientAddress(int index) const override {
        return FItem.GetRecipientAddress(index);
    }
    int GetDeliveryState() const override { return FItem.GetDeliveryState(); }
    void SetDeliveryState(int state) override { FItem.SetDeliveryState(state); }
    void SetDeliveryStateTime(host::TDateTime moment) override { FItem.SetDeliveryStateTime(moment); }
    std::shared_ptr<host::IInterface> GetSource() const override { return FItem.GetSource(); }
    void SetSource(std::shared_ptr<host::IInterface> source) override { FItem.SetSource(std::move(source)); }

private:
    // Every write lands here, which is how the test sees what the module did through the plain
    // interface.
    TCommItemData& FItem;
};

// The extensions of the contract have defaults: a host without them sends and follows as before.
TEST_P(BoxUpload, AHostWithoutTheContractsExtensionsSendsAndFollows) {
    // Sends twice and follows once through the wrapper. The second send finds both references and
    // uploads nothing. The single query gives in progress because the simulator answers a first
    // status query with PROCESSING.
    const auto item = Item(FParticipant, {{}, {}});
    const auto plain = std::make_shared<TItemWithoutExtensions>(*item);
    Instance().SendSingle(plain, nullptr);
    const json::array uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(item->Attachements.Item(1).ExternalIdentifier,
              uploads[1].at("transmissionReference").as_string());
    EXPECT_EQ(item->SendState, host::cisDone);
    Instance().SendSingle(plain, nullptr);
    EXPECT_EQ(Uploads().size(), 2u) << "what has a reference went out";
    Instance().RetreiveDeliveryState(plain);
    EXPECT_EQ(item->DeliveryState, host::cisInProgress);
}

struct TModusCase {
    const char* Name;
    std::string RootModus; // the attribute as the invoice's root writes it; empty: no attribute
    bool TestMode;
    // True when the send must abort before anything goes out.
    bool Refused;
};

// An invoice made for one mode never travels in the other: it is refused before anything goes out, with a
// message that names both. A request that names no mode is a production invoice, as its schema says.
TEST_P(BoxUpload, AnInvoiceWhoseModusDiffersFromTestModeIsRefusedBeforeTheUpload) {
    // A missing attribute counts as production: it is accepted with the setting off and refused
    // with it on.
    const std::vector<TModusCase> cases{
        {"test invoice, production setting", R"( modus="test")", false, true},
        {"production invoice, test setting", R"( modus="production")", true, true},
        {"no modus, test setting", "", true, true},
        {"test invoice, test setting", R"( modus="test")", true, false},
        {"production invoice, production setting", R"( modus="production")", false, false},
        {"no modus, production setting", "", false, false},
    };
    // Counts the accepted cases; after every case this must equal the simulator's total number of
    // uploads.
    std::size_t uploads = 0;
    for (const TModusCase& modus : cases) {
        std::string invoice = Invoice(FParticipant);
        const std::string written = R"( modus="production")";
        // Both the written attribute and RootModus begin with a space, so replacing the whole
        // attribute, even with the empty string, keeps the root tag's spacing.
        invoice.replace(invoice.find(written), written.size(), modus.RootModus);
        const auto item = std::make_shared<TCommItemData>();
        item->Recipients.Add().SetAddress(FParticipant);
        host::TAttachement& attachment = item->Attachements.Add();
        attachment.GetData().Write(invoice.data(), invoice.size());
        attachment.Reference = "R-1";
        attachment.SetFileName("4711.xml");
        FModule->SetMediPortTestMode(modus.TestMode);
        try {
            Instance().SendSingle(item, nullptr);
            EXPECT_FALSE(modus.Refused) << modus.Name << ": sent";
            ++uploads;
        } catch (const EMediPortAbortException& error) {
            EXPECT_TRUE(modus.Refused) << modus.Name << ": " << error.Message();
            // The mode the message names for the invoice is "test" when the attribute says so and
            // "production" otherwise, also when there is no attribute. For example, no modus with
            // the setting on gives: made with modus "production", but the setting TestMode is on.
            const std::string own = modus.RootModus.find("test") != std::string::npos ? "test" : "production";
            EXPECT_THAT(error.Message(),
                        HasSubstr("The invoice of attachment 1 (4711.xml) is made with modus \"" + own +
                                  "\", but the setting TestMode is " + (modus.TestMode ? "on" : "off")))
                << modus.Name;
            EXPECT_EQ(item->Attachements.Item(0).SendState, host::cisNone) << modus.Name;
        }
        const json::array taken = Uploads();
        ASSERT_EQ(taken.size(), uploads) << modus.Name;
        if (!modus.Refused) {
            // An accepted upload's info follows the setting, which in accepted cases equals the
            // invoice's own mode.
            EXPECT_EQ(taken.back().at("info").at("modus"), modus.TestMode ? "test" : "production")
                << modus.Name;
        }
    }
}

TEST_P(BoxUpload, AFailingAttachmentStopsTheItemAndKeepsWhatWasUploadedBefore) {
    const auto item = Item(FParticipant, {{}, {}, {}});
    // Unreadable meta values on the second of three attachments stop the send at that attachment.
    item->Attachements.Item(1).MetaValues = host::BytesOf("not a list of meta values");
    EXPECT_THROW(Instance().SendSingle(item, nullptr), host::Exception);

    const json::array uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(item->Attachements.Item(0).ExternalIdentifier,
              uploads[0].at("transmissionReference").as_string());
    EXPECT_EQ(item->Attachements.Item(0).SendState, host::cisDone);
    EXPECT_EQ(item->Attachements.Item(1).SendState, host::cisNone);
    EXPECT_EQ(item->Attachements.Item(2).SendState, host::cisNone);
    EXPECT_EQ(item->SendState, host::cisNone);
    // The item is not marked sent, so it gets no send time even though one upload happened.
    EXPECT_FALSE(item->SendTime.has_value());
}

TEST_P(BoxUpload, UploadsAreFollowedWhileTheBoxProcessesThemAndUntilItIsDone) {
    const auto item = Item(FParticipant, {{}, {}});
    Instance().SendSingle(item, nullptr);
    // Each query runs under its own clock, so DeliveryStateTime can be compared with the moment of
    // that query.
    const host::TDateTime first = host::Today() + std::chrono::hours(9);
    {
        host::TScopedClockOverride clock(first);
        Instance().RetreiveDeliveryState(item);
    }
    // The simulator answers the first status query with PROCESSING, so both attachments stay in
    // progress.
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisInProgress);
    EXPECT_EQ(item->Attachements.Item(1).DeliveryState, host::cisInProgress);
    EXPECT_EQ(item->DeliveryState, host::cisInProgress);
    EXPECT_EQ(item->DeliveryStateTime, first);

    const host::TDateTime second = first + std::chrono::minutes(5);
    {
        host::TScopedClockOverride clock(second);
        Instance().RetreiveDeliveryState(item);
    }
    // The second query gets the final state.
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisDone);
    EXPECT_EQ(item->DeliveryState, host::cisDone);
    EXPECT_EQ(item->DeliveryStateTime, second);

    const std::string reference = item->Attachements.Item(1).ExternalIdentifier;
    // Forces the second upload to ERROR on the simulator; the next query makes the item failed
    // while the first attachment stays done.
    ControlPost("PUT", "uploads/" + reference + "/status", R"({"status":"ERROR"})");
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisDone);
    EXPECT_EQ(item->Attachements.Item(1).DeliveryState, host::cisFailed);
    EXPECT_EQ(item->DeliveryState, host::cisFailed);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxUpload, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

// Answers of a Box that the simulator does not give: an upload record without a reference, a refusal.
class BoxUploadAnswers : public TBoxProviderFixture {};

TEST_P(BoxUploadAnswers, AnAnswerWithoutReferenceStillCountsAsSentWithAnEmptyReference) {
    // A directory page, then one upload answered 201 with a JSON body that has a status but no
    // transmissionReference.
    host::test::TScriptedTlsServer server(
        {ParticipantPage(R"([{"glnReceiver":"7601000000001"}])"),
         {host::test::ReadHead(), host::test::Send("HTTP/1.1 100 Continue\r\n\r\n"), host::test::ReadBytes(1),
          host::test::Pause(std::chrono::milliseconds(200)),
          host::test::Send(
              JsonAnswer(R"({"status":"PROCESSING"})", "Connection: close\r\n", "201 Created"))}});
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    TCommItemData item;
    item.Recipients.Add().SetAddress("7601000000001");
    item.Attachements.Add().GetData().Write("<invoice/>", 10);
    // The no-op deleter lets a shared_ptr point at the item on the stack without deleting it when
    // the last copy goes.
    Instance().SendSingle(std::shared_ptr<host::INxCommItemData>(&item, [](auto*) {}), nullptr);
    // The missing reference leaves the identifier empty, yet both the attachment and the item
    // count as sent.
    EXPECT_EQ(item.Attachements.Item(0).ExternalIdentifier, "");
    EXPECT_EQ(item.Attachements.Item(0).SendState, host::cisDone);
    EXPECT_EQ(item.SendState, host::cisDone);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxUploadAnswers, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
