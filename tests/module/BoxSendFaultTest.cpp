/*
 * Drives the Box provider's send path against scripted TLS servers and against the simulator, and
 * checks the state each attachment and the item end in when an upload's answer is good, odd,
 * refused or lost. Each BoxSendFaults case builds a server: its first connection serves the
 * participant directory and its later ones play the upload scripts. The case points the module's
 * base URL at that server and calls SendSingle, then reads the item's send state, delivery state
 * and reference fields. BoxResume runs against the simulator fixture and covers sending on after a
 * partial send, following delivery state, and copies for customers who ask for one. Looping tests
 * reset FInstance before each case so that no case sees the instance of the case before.
 */
#include "BoxProviderSupport.hpp"
#include "host/core/StringData.hpp"

#include <boost/json.hpp>
#include <gmock/gmock.h>

namespace medidata::test {
namespace {

namespace json = boost::json;
using host::TCommItemData;
using host::test::ReadBytes;
using host::test::ReadHead;
using host::test::Send;
using testing::HasSubstr;

// The only GLN the scripted directory lists (see SendThrough), so the item's recipient passes the
// receiver check and the upload is attempted.
constexpr const char* Receiver = "7601000000001";

// Builds an item addressed to Receiver with `attachments` identical invoices of 10 bytes, the
// length of "<invoice/>". No file name or reference is set, so the upload's info carries an empty
// documentReference, as the multipart test expects.
std::shared_ptr<TCommItemData> OneInvoiceItem(int attachments = 1) {
    auto item = std::make_shared<TCommItemData>();
    item->Recipients.Add().SetAddress(Receiver);
    for (int i = 0; i < attachments; ++i) {
        item->Attachements.Add().GetData().Write("<invoice/>", 10);
    }
    return item;
}

// The upload's head is taken, the body is asked for and read, and then `answer` goes back (or nothing, when
// it is empty: the connection closes once the body is in).
host::test::TScript UploadAnswered(const std::string& answer) {
    // ReadBytes(1) waits for the first body byte after the 100 Continue, so whatever is sent next
    // arrives only after the body has begun to leave the client; that is what makes these the
    // "after the body" cases.
    host::test::TScript script{ReadHead(), Send("HTTP/1.1 100 Continue\r\n\r\n"), ReadBytes(1),
                               host::test::Pause(std::chrono::milliseconds(200))};
    // An empty answer adds no Send step, so the script ends after the pause and the client gets no
    // response at all.
    if (!answer.empty()) {
        script.push_back(Send(answer));
    }
    return script;
}

// Builds a complete HTTP/1.1 response with Connection: close and a Content-Length taken from the
// body; for example, body "[1,2]" gives "Content-Length: 5" and an empty body gives 0.
std::string Answer(const std::string& status, const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class BoxSendFaults : public TBoxProviderFixture {
protected:
    // Sends the item against a Box that lists the receiver and then plays `upload`.
    void SendThrough(const host::test::TScript& upload, const std::shared_ptr<TCommItemData>& item) {
        // FServer is replaced on every call, so in the loops FServer->Url refers to the server of
        // the current case.
        FServer = std::make_unique<host::test::TScriptedTlsServer>(std::vector<host::test::TScript>{
            ParticipantPage(std::string(R"([{"glnReceiver":")") + Receiver + R"("}])"), upload});
        FModule->SetMediDataBaseURL(FServer->Url("/md/"));
        Instance().SendSingle(item, nullptr);
    }

    // Kept after SendThrough so tests can read the connections the server accepted and the bytes
    // it received.
    std::unique_ptr<host::test::TScriptedTlsServer> FServer;
};

// One answer to a started upload that must still count as sent, and the reference the attachment
// should then hold (empty when the answer gives none).
struct TSuccessCase {
    const char* Name;
    std::string Answer;
    std::string Reference;
};

// Any 2xx status line is enough: a missing, non-JSON, truncated or non-object body, or one cut
// short of its Content-Length, must not turn a taken upload into a failure.
TEST_P(BoxSendFaults, ASuccessStatusCountsAsSentWhateverTheBody) {
    const std::vector<TSuccessCase> cases{
        {"record", Answer("201 Created", "application/json", R"({"transmissionReference":"T-1"})"), "T-1"},
        {"empty body", Answer("201 Created", "application/json", ""), ""},
        {"no JSON", Answer("200 OK", "text/html", "<html>stored</html>"), ""},
        {"JSON cut short", Answer("201 Created", "application/json", R"({"transmissionRefer)"), ""},
        {"a JSON array", Answer("201 Created", "application/json", "[1,2]"), ""},
        // The status line and head came; the body that was announced did not.
        {"body broken off",
         "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{", ""},
    };
    // Each case sends a fresh item through a fresh server and must not throw, even when the body
    // is broken off.
    for (const TSuccessCase& answer : cases) {
        FInstance.reset();
        const auto item = OneInvoiceItem();
        EXPECT_NO_THROW(SendThrough(UploadAnswered(answer.Answer), item)) << answer.Name;
        EXPECT_EQ(item->Attachements.Item(0).SendState, host::cisDone) << answer.Name;
        // Only the well-formed record with transmissionReference yields a reference; every other
        // body leaves the identifier empty.
        EXPECT_EQ(item->Attachements.Item(0).ExternalIdentifier, answer.Reference) << answer.Name;
        // Taken, but without a reference nobody can ask what became of it: unknown, never failed.
        EXPECT_EQ(item->Attachements.Item(0).DeliveryState,
                  answer.Reference.empty() ? host::cisUnknown : host::cisNone)
            << answer.Name;
        EXPECT_EQ(item->SendState, host::cisDone) << answer.Name;
    }
}

// One way an upload can fail, the attachment SendState it must leave behind, and a fragment the
// error message must contain.
struct TFailureCase {
    const char* Name;
    host::test::TScript Upload;
    int AttachmentState;
    // What the message says happened after the invoice went out; empty when it did not go out.
    std::string WhatHappened;
};

TEST_P(BoxSendFaults, AFailureAfterTheBodyWentOutLeavesTheAttachmentInDoubt) {
    // A 400 refusal with a JSON error list, used both before and after the body to show that the
    // timing does not turn a refusal into doubt.
    const std::string refusal = Answer("400 Bad Request", "application/json",
                                       R"({"errors":[{"internalMessage":"bad","userMessage":"invoice"}]})");
    // Three outcomes. An attachment is in doubt when the body went out and no verdict on the
    // invoice came back (closed connection, 502, 500). It is failed when the Box refused the
    // invoice (400). It stays cisNone for a 401, 429 or 503 sent before the body, so a later send
    // uploads it again.
    const std::vector<TFailureCase> cases{
        {"connection closed before the answer", UploadAnswered(""), host::cisInDoubt,
         "The invoice of attachment 1 (R-1.xml) went out, and then its answer was lost: the MediData Box may "
         "hold it"},
        {"proxy error after the body", UploadAnswered(Answer("502 Bad Gateway", "text/plain", "upstream")),
         host::cisInDoubt, "went out, and then the MediData Box answered 502: the MediData Box may hold it"},
        {"server error after the body",
         UploadAnswered(Answer("500 Internal Server Error", "application/json",
                               R"({"errors":[{"internalMessage":"stored, then failed"}]})")),
         host::cisInDoubt, "went out, and then the MediData Box answered 500: the MediData Box may hold it"},
        // The Box judged the invoice itself: sent again unchanged, it is refused again.
        {"refused after the body", UploadAnswered(refusal), host::cisFailed, ""},
        {"refused before the body", {ReadHead(), Send(refusal)}, host::cisFailed, ""},
        // Refusals of the account or the address, and a Box that asks to come back later: a setting to
        // correct, or a later try, sends the same invoice.
        {"account refused before the body",
         {ReadHead(), Send(Answer("401 Unauthorized", "text/plain", "who"))},
         host::cisNone,
         ""},
        {"too many requests before the body",
         {ReadHead(), Send(Answer("429 Too Many Requests", "text/plain", "later"))},
         host::cisNone,
         ""},
        {"busy before the body",
         {ReadHead(), Send(Answer("503 Service Unavailable", "text/plain", "busy"))},
         host::cisNone,
         ""},
    };
    // Every case must throw a host::Exception; a send that returns is recorded as a failure of the
    // test.
    for (const TFailureCase& failure : cases) {
        FInstance.reset();
        const auto item = OneInvoiceItem();
        item->Attachements.Item(0).SetFileName("R-1.xml");
        try {
            SendThrough(failure.Upload, item);
            ADD_FAILURE() << failure.Name << ": the failure was not reported";
        } catch (const host::Exception& error) {
            // The message names the upload endpoint built from the base URL, that is "/md/"
            // followed by "ela/uploads".
            EXPECT_THAT(error.Message(), HasSubstr("URL: " + FServer->Url("/md/ela/uploads")))
                << failure.Name;
            // The "not uploaded again" wording must appear exactly when the attachment ends in
            // doubt, and never for refusals or untouched attachments.
            EXPECT_EQ(failure.AttachmentState == host::cisInDoubt,
                      error.Message().find("not uploaded again") != std::string::npos)
                << failure.Name << ": " << error.Message();
            // When WhatHappened is empty, HasSubstr("") matches any message, so only the doubt
            // cases check this text.
            EXPECT_THAT(error.Message(), HasSubstr(failure.WhatHappened)) << failure.Name;
        }
        EXPECT_EQ(item->Attachements.Item(0).SendState, failure.AttachmentState) << failure.Name;
        // No failure marks the item sent, whatever state its one attachment took.
        EXPECT_EQ(item->SendState, host::cisNone) << failure.Name;
    }
}

// Attachment 1 already went out with a reference and attachment 2 is in doubt. The script offers
// an upload, but the send must refuse before it uses it.
TEST_P(BoxSendFaults, AnAttachmentInDoubtIsNotUploadedAgainUnasked) {
    const auto item = OneInvoiceItem(2);
    item->Attachements.Item(0).ExternalIdentifier = "T-0";
    item->Attachements.Item(0).SendState = host::cisDone;
    item->Attachements.Item(1).SendState = host::cisInDoubt;
    item->Attachements.Item(1).SetFileName("b.xml");
    try {
        SendThrough({ReadHead(), Send(Answer("201 Created", "application/json", "{}"))}, item);
        FAIL() << "an attachment in doubt went out again";
    } catch (const EMediPortException& error) {
        // Counted as the practice counts them, named as it named them.
        EXPECT_THAT(error.Message(),
                    HasSubstr("This item's attachment 2 (b.xml) may already be at MediData"));
    }
    // Only the directory was read: no upload was started.
    EXPECT_EQ(FServer->AcceptedConnections(), 1u);
    // The refusal leaves the doubt in place; it neither clears it nor marks the attachment failed.
    EXPECT_EQ(item->Attachements.Item(1).SendState, host::cisInDoubt);
}

// The intent is on record before the first byte leaves: what the host sees while the upload runs.
TEST_P(BoxSendFaults, TheIntentIsRecordedBeforeTheUploadAndSettledByTheAnswer) {
    const auto item = OneInvoiceItem();
    // Records the attachment's SendState, in order, at every change the item reports to its
    // observer.
    struct TSendStates : host::IAttachmentObserver {
        void AttachmentChanged(const TCommItemData& changed, int index) override {
            Seen.push_back(changed.Attachements.Item(index).SendState);
        }
        std::vector<int> Seen;
    } observer;
    const std::vector<int>& seen = observer.Seen;
    item->SetAttachmentObserver(&observer);
    SendThrough(
        UploadAnswered(Answer("201 Created", "application/json", R"({"transmissionReference":"T-9"})")),
        item);
    // The first change seen is cisInDoubt, so an upload cut off mid-way already leaves a state
    // that says the Box may hold the invoice; the last change is cisDone, from the 201 answer.
    EXPECT_EQ(seen.front(), host::cisInDoubt);
    EXPECT_EQ(seen.back(), host::cisDone);
}

// Attachment 1 went out without a reference, attachment 2 was refused before its body left: sending on
// uploads attachment 2 alone, and attachment 1 keeps what it had.
TEST_P(BoxSendFaults, ASendAfterAnAttachmentWentOutWithoutReferenceUploadsOnlyTheOthers) {
    auto item = std::make_shared<TCommItemData>();
    item->Recipients.Add().SetAddress(Receiver);
    item->Attachements.Add().GetData().Write("<invoice n='1'/>", 16);
    item->Attachements.Add().GetData().Write("<invoice n='2'/>", 16);
    // Three connections: the directory, attachment 1's upload answered 201 with an empty body, and
    // attachment 2's upload refused with 503 before its body.
    FServer = std::make_unique<host::test::TScriptedTlsServer>(std::vector<host::test::TScript>{
        ParticipantPage(std::string(R"([{"glnReceiver":")") + Receiver + R"("}])"),
        UploadAnswered(Answer("201 Created", "application/json", "")),
        {ReadHead(), Send(Answer("503 Service Unavailable", "text/plain", "busy"))}});
    FModule->SetMediDataBaseURL(FServer->Url("/md/"));
    // The 503 aborts the send after attachment 1 has counted as sent.
    EXPECT_THROW(Instance().SendSingle(item, nullptr), host::Exception);
    ASSERT_EQ(item->Attachements.Item(0).SendState, host::cisDone);
    ASSERT_EQ(item->Attachements.Item(1).SendState, host::cisNone);

    // The second send uses a new server that offers the directory and a single upload only.
    FInstance.reset();
    SendThrough(
        UploadAnswered(Answer("201 Created", "application/json", R"({"transmissionReference":"T-2"})")),
        item);
    // Waits until both connections have finished, so that Received(1) holds the whole upload
    // request before it is inspected.
    ASSERT_TRUE(FServer->WaitForFinishedConnections(2));
    EXPECT_EQ(FServer->AcceptedConnections(), 2u) << "the directory and one upload";
    EXPECT_THAT(FServer->Received(1), HasSubstr("<invoice n='2'/>"));
    EXPECT_THAT(FServer->Received(1), testing::Not(HasSubstr("<invoice n='1'/>")));
    // Attachment 1 was not uploaded again, so it keeps its empty reference and its unknown
    // delivery state.
    EXPECT_EQ(item->Attachements.Item(0).ExternalIdentifier, "");
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisUnknown);
    EXPECT_EQ(item->Attachements.Item(1).ExternalIdentifier, "T-2");
    EXPECT_EQ(item->SendState, host::cisDone);
    EXPECT_TRUE(item->SendTime.has_value());
}

// What a Box's multipart parser sees, byte for byte: both parts with name, file name, type and encoding.
TEST_P(BoxSendFaults, TheUploadsTwoPartsArriveAsTheBoxReadsThem) {
    const auto item = OneInvoiceItem();
    SendThrough(
        UploadAnswered(Answer("201 Created", "application/json", R"({"transmissionReference":"T-1"})")),
        item);
    ASSERT_TRUE(FServer->WaitForFinishedConnections(2));
    // Index 1 is the second connection, the upload. Received includes the head, so the body is
    // whatever follows the first head.size() bytes.
    const std::string head = FServer->Head(1);
    const std::string marker = "multipart/form-data; boundary=";
    const std::size_t at = head.find(marker);
    ASSERT_NE(at, std::string::npos) << head;
    // The boundary runs from the end of the marker to the end of that header line.
    const std::string boundary = head.substr(at + marker.size(), head.find("\r\n", at) - at - marker.size());
    const std::string body = FServer->Received(1).substr(head.size());
    // Two parts in order: the info JSON sent as info.json, then the invoice sent as invoice.xml.
    // Each part ends with CRLF, and the final boundary is followed by "--".
    const std::string expected =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"elauploadinfo\"; filename=\"info.json\"\r\n"
        "Content-Type: application/json\r\nContent-Transfer-Encoding: binary\r\n\r\n"
        R"({"toOrganization":"7601000000001","documentReference":"","modus":"production","toPatient":false})"
        "\r\n--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"elauploadstream\"; filename=\"invoice.xml\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
        "binary\r\n\r\n<invoice/>\r\n--" +
        boundary + "--\r\n";
    EXPECT_EQ(body, expected);
    // The announced Content-Length must equal the exact byte count of that body.
    EXPECT_THAT(head, HasSubstr("Content-Length: " + std::to_string(expected.size()) + "\r\n"));
}

// Runs the suite once, with the SQLite backend; BackendName names the instance.
INSTANTIATE_TEST_SUITE_P(Backends, BoxSendFaults, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

// Sending on, following and retrieving against the simulator.
class BoxResume : public TBoxsimProviderFixture {};

// Attachment 2's meta values cannot be read, so the first send stops after one upload. Once they
// are cleared, the second send must add exactly two more.
TEST_P(BoxResume, ASecondSendUploadsOnlyWhatHasNotGoneOutYet) {
    const auto item = Item(FParticipant, {{}, {}, {}});
    item->Attachements.Item(1).MetaValues = host::BytesOf("not a list of meta values");
    EXPECT_THROW(Instance().SendSingle(item, nullptr), host::Exception);
    ASSERT_EQ(Uploads().size(), 1u);

    item->Attachements.Item(1).MetaValues.clear();
    Instance().SendSingle(item, nullptr);
    const json::array uploads = Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    // Each reference matches the upload at the same index, so attachment 1 kept its first
    // reference and was not uploaded twice.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(item->Attachements.Item(i).ExternalIdentifier,
                  uploads[static_cast<std::size_t>(i)].at("transmissionReference").as_string());
    }
    EXPECT_EQ(item->SendState, host::cisDone);
}

// The simulator answers the first query for an upload with PROCESSING and the second with the
// final state, which is why delivery state is fetched twice.
TEST_P(BoxResume, APartlySentItemIsFollowedForWhatWentOut) {
    const auto item = Item(FParticipant, {{}, {}});
    item->Attachements.Item(1).MetaValues = host::BytesOf("damaged");
    EXPECT_THROW(Instance().SendSingle(item, nullptr), host::Exception);
    Instance().RetreiveDeliveryState(item);
    Instance().RetreiveDeliveryState(item);
    EXPECT_EQ(item->Attachements.Item(0).DeliveryState, host::cisDone);
    // Not sent: neither asked about nor taken for failed.
    EXPECT_EQ(item->Attachements.Item(1).DeliveryState, host::cisNone);
    // The item stays cisNone even though its one sent attachment is done, because part of it never
    // went out.
    EXPECT_EQ(item->DeliveryState, host::cisNone);
}

// The simulator answers the first status query of an upload with "PROCESSING"; one attachment is made to fail
// through the control port.
TEST_P(BoxResume, OfTwoUnfinishedAttachmentsTheFirstDecidesTheItemsState) {
    // The first attachment's state becomes the item's. With failing = 1, the first attachment is
    // still in progress and so is the item; with failing = 0, the item fails.
    for (const int failing : {1, 0}) {
        const auto item = Item(FParticipant, {{}, {}});
        Instance().SendSingle(item, nullptr);
        // Sets the upload's status on the simulator through its control port, before the single
        // query below.
        ControlPost("PUT", "uploads/" + item->Attachements.Item(failing).ExternalIdentifier + "/status",
                    R"({"status":"ERROR"})");
        Instance().RetreiveDeliveryState(item);
        EXPECT_EQ(item->Attachements.Item(failing).DeliveryState, host::cisFailed);
        EXPECT_EQ(item->Attachements.Item(1 - failing).DeliveryState, host::cisInProgress);
        EXPECT_EQ(item->DeliveryState, failing == 0 ? host::cisFailed : host::cisInProgress);
    }
}

TEST_P(BoxResume, TheFirstParticipantOfTheDirectoryIsAKnownReceiver) {
    // Takes the first entry of the directory the instance loaded and checks that all three lookups
    // accept its glnReceiver.
    const TJsonObject& first = *Instance().PartnerList().Items(0);
    const std::string gln(first.at("glnReceiver").as_string());
    ASSERT_EQ(Instance().PartnerList().GetIndexOfGLN(gln), 0);
    EXPECT_NO_THROW(Instance().CheckReceiverGLN(gln));
    EXPECT_TRUE(Instance().IsKnownPartnerGLN(gln));
}

// A customer who wants a paper copy gets one through PrintCenter, also when the practice's automatic copy is
// off, whether or not the bill names an electronic receiver.
TEST_P(BoxResume, ACustomerWhoWantsACopyGetsItWithAndWithoutReceiver) {
    // Customer 900002 asks for a bill copy (sendbillcopy 1), and bill 43 belongs to that customer;
    // the item reaches the bill through BILLID.
    FDatabase->Execute(
        "INSERT INTO adrpro_addresses_det (id, companyname, sendbillcopy) VALUES (900002, 'Patientin', 1)");
    FDatabase->Execute("INSERT INTO bill_list (id, billnumber, customerid) VALUES (43, 4712, 900002)");
    FModule->SetEnablePrintCenter(true);
    FModule->SetAutoEnablePrintCenter(false);
    host::TNamedVariantList metaValues;
    metaValues.SetValue("BILLID", std::int64_t{43});
    // The first item has no receiver and the second names the participant; both carry the same
    // BILLID.
    Instance().SendSingle(Item("", {metaValues}), nullptr);
    Instance().SendSingle(Item(FParticipant, {metaValues}), nullptr);

    const json::array uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // Without a receiver, the info names "2000000000008" as toOrganization. In both uploads
    // toPatient is true because the customer asked for a copy, even though the automatic copy is
    // off.
    EXPECT_EQ(uploads[0].at("info").at("toOrganization").as_string(), "2000000000008");
    EXPECT_EQ(uploads[0].at("info").at("toPatient").as_bool(), true);
    EXPECT_EQ(uploads[1].at("info").at("toOrganization").as_string(), FParticipant);
    EXPECT_EQ(uploads[1].at("info").at("toPatient").as_bool(), true);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxResume, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
