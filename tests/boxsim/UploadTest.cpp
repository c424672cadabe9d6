/*
 * Drives the simulator's ela/uploads endpoint with curl multipart forms built by the fixture
 * helpers. Good uploads must get 201, a fresh transmission reference and a stored copy that the
 * control interface lists. Refused heads are sent with Expect: 100-continue and must be answered
 * before any body byte travels, with nothing stored. Bad form contents must get 400 with a message
 * that names the problem, and again nothing stored. Each test starts its own simulator, some with
 * options such as a body cap or refused expectations.
 */
#include "BoxsimFixture.hpp"
#include "boxsim/Base64.hpp"

#include <regex>

namespace boxsim::test {
namespace {

// Used with regex_match, so the whole text must match, for example 2026-12-12T16:05:00+01:00:
// whole seconds and a signed hh:mm offset, with no fraction and no Z.
const std::regex IsoWithOffset{R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"};

// Waits for the interim answer as long as it takes, so that any body byte sent proves the server asked for
// it.
const std::vector<std::string> ExpectContinue{"--header", "Expect: 100-continue", "--expect100-timeout",
                                              "600"};

class UploadTest : public TBoxsimTest {};

TEST_F(UploadTest, GoodHeadGetsContinueThenTheBodyIsTakenAndStored) {
    StartBoxsim();
    const std::string invoice = InvoiceFile(AcceptingInsurer());
    std::vector<std::string> arguments = UploadForm(Info(AcceptingInsurer(), "R-77"), invoice);
    arguments.insert(arguments.end(), ExpectContinue.begin(), ExpectContinue.end());
    const TCurlResult result = Box("ela/uploads", arguments);

    ASSERT_EQ(result.Status, 201) << result.Body;
    EXPECT_NE(result.Headers.find("HTTP/1.1 100 Continue"), std::string::npos) << result.Headers;
    // Uploaded counts the whole multipart body, so it exceeds the invoice size only when the body
    // was really sent.
    EXPECT_GT(result.Uploaded, ReadFile(invoice).size());
    const boost::json::object answer = result.Json().as_object();
    EXPECT_EQ(answer.at("status"), "PROCESSING");
    const std::string created(answer.at("created").as_string());
    EXPECT_TRUE(std::regex_match(created, IsoWithOffset)) << created;
    // Only the type of modified is checked, not its format.
    EXPECT_TRUE(answer.at("modified").is_string());

    const boost::json::array uploads = Control("GET", "uploads").Json().as_array();
    ASSERT_EQ(uploads.size(), 1u);
    const boost::json::object& stored = uploads[0].as_object();
    EXPECT_EQ(stored.at("transmissionReference"), answer.at("transmissionReference"));
    EXPECT_EQ(stored.at("info").at("documentReference"), "R-77");
    EXPECT_EQ(Text(stored.at("info").at("toOrganization")), AcceptingInsurer());
    // Comparing in Base64 makes any changed, added or lost byte of the invoice show.
    EXPECT_EQ(Text(stored.at("invoice")), Base64(ReadFile(invoice))) << "the invoice bytes arrive unchanged";
}

TEST_F(UploadTest, TransmissionReferencesAreFresh) {
    StartBoxsim();
    const std::string first = UploadOk(AcceptingInsurer());
    const std::string second = UploadOk(AcceptingInsurer());
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
}

// Two uploads of R-1 must give count 2 with both references in upload order; R-2 has its own
// entry.
TEST_F(UploadTest, UploadsByDocumentCountsEveryUploadOfAReference) {
    StartBoxsim();
    const std::string first(UploadDocument("R-1").Json().at("transmissionReference").as_string());
    const std::string second(UploadDocument("R-1").Json().at("transmissionReference").as_string());
    ASSERT_EQ(UploadDocument("R-2").Status, 201);

    const boost::json::value documents = Control("GET", "uploads/by-document").Json();
    EXPECT_EQ(documents.at("R-1"),
              (boost::json::value{{"count", 2}, {"transmissionReferences", {first, second}}}));
    EXPECT_EQ(documents.at("R-2").at("count"), 1);
    // Exactly two keys, so nothing is counted under a reference that was never uploaded.
    EXPECT_EQ(documents.as_object().size(), 2u);
}

struct TBadHead {
    const char* Name;
    std::vector<std::string> Change; // curl arguments added after the good ones; later headers override
    std::string Path;
    long Status;
};

// Each case changes one thing in an otherwise good upload, and Status is what the head alone must
// receive.
class BadHeadTest : public TBoxsimTest, public testing::WithParamInterface<TBadHead> {};

TEST_P(BadHeadTest, IsAnsweredAtOnceWithoutTheBody) {
    StartBoxsim();
    std::string padded = ReadFile(InvoiceFile(AcceptingInsurer()));
    // 512 KiB of newlines before the request element make the body large without changing the
    // XML's meaning, so a server that read the body before answering would show in Uploaded.
    padded.insert(padded.find("<invoice:request"), std::string(512 * 1024, '\n'));
    const std::string invoice = FScratch.File("big.xml");
    WriteFile(invoice, padded);
    std::vector<std::string> arguments = UploadForm(Info(AcceptingInsurer()), invoice);
    arguments.insert(arguments.end(), ExpectContinue.begin(), ExpectContinue.end());
    arguments.insert(arguments.end(), GetParam().Change.begin(), GetParam().Change.end());
    const TCurlResult result = Box(GetParam().Path, arguments);

    EXPECT_EQ(result.Status, GetParam().Status) << result.Body;
    EXPECT_EQ(result.Uploaded, 0u) << "no body byte may travel after a refused head";
    EXPECT_EQ(result.Headers.find("100 Continue"), std::string::npos);
    // Nothing may be stored after a refusal.
    EXPECT_TRUE(Control("GET", "uploads").Json().as_array().empty());
}

// For example, WrongMethodForPath posts the form to ela/downloads, which exists, so it expects 405
// rather than the 404 of the unknown ela/upload.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BadHeadTest,
    testing::Values(TBadHead{"WrongPassword", {"--user", "praxis:falsch"}, "ela/uploads", 401},
                    TBadHead{"WrongClientId", {"--header", "X-CLIENT-ID: other"}, "ela/uploads", 403},
                    TBadHead{
                        "NotFormData", {"--header", "Content-Type: application/xml"}, "ela/uploads", 415},
                    TBadHead{"UnknownPath", {}, "ela/upload", 404},
                    TBadHead{"WrongMethodForPath", {}, "ela/downloads", 405}),
    [](const testing::TestParamInfo<TBadHead>& info) { return info.param.Name; });

TEST_F(UploadTest, BodyOverTheCapIsRefusedFromItsLength) {
    // A 2000-byte cap is below the size of the fixture's form, so the 413 must come from the
    // announced length before any body byte.
    StartBoxsim({"--max-body", "2000"});
    std::vector<std::string> arguments =
        UploadForm(Info(AcceptingInsurer()), InvoiceFile(AcceptingInsurer()));
    arguments.insert(arguments.end(), ExpectContinue.begin(), ExpectContinue.end());
    const TCurlResult result = Box("ela/uploads", arguments);
    EXPECT_EQ(result.Status, 413) << result.Trace;
    EXPECT_EQ(result.Uploaded, 0u);
}

TEST_F(UploadTest, RejectExpectAnswers417AndTheClientSendsAgainWithout) {
    // --reject-expect makes the server answer the Expect header with 417 instead of 100 Continue.
    StartBoxsim({"--reject-expect"});
    std::vector<std::string> arguments =
        UploadForm(Info(AcceptingInsurer()), InvoiceFile(AcceptingInsurer()));
    arguments.insert(arguments.end(), ExpectContinue.begin(), ExpectContinue.end());
    const TCurlResult refused = Box("ela/uploads", arguments);
    EXPECT_NE(refused.Headers.find("HTTP/1.1 417"), std::string::npos) << refused.Headers;
    EXPECT_EQ(refused.Headers.find("100 Continue"), std::string::npos);

    // The fallback: the same upload without the expectation goes through.
    arguments = UploadForm(Info(AcceptingInsurer()), InvoiceFile(AcceptingInsurer()));
    // An empty "Expect:" header makes curl leave out the Expect header it would otherwise add
    // itself.
    arguments.insert(arguments.end(), {"--header", "Expect:"});
    EXPECT_EQ(Box("ela/uploads", arguments).Status, 201);
}

TEST_F(UploadTest, PlaceholderReceiversNeedNoDirectoryEntry) {
    StartBoxsim();
    // Neither receiver is a participant in the directory, yet both must be accepted.
    for (const std::string receiver : {"2000000000008", "0000000000000"}) {
        const TCurlResult result =
            Box("ela/uploads", UploadForm(Info(receiver), InvoiceFile(AcceptingInsurer())));
        EXPECT_EQ(result.Status, 201) << receiver << ": " << result.Body;
    }
}

struct TBadUpload {
    const char* Name;
    // The literal RECEIVER is replaced with AcceptingInsurer() before sending.
    std::string Info;    // RECEIVER stands for a known participant
    std::string Invoice; // empty: the good fixture; "-": no invoice part at all
    std::string Message; // part of the internal message
};

class BadUploadTest : public TBoxsimTest, public testing::WithParamInterface<TBadUpload> {};

TEST_P(BadUploadTest, IsRefusedWith400AndTheBoxErrorBody) {
    const TBadUpload& bad = GetParam();
    StartBoxsim();
    const std::string info = std::regex_replace(bad.Info, std::regex{"RECEIVER"}, AcceptingInsurer());
    // The info part always goes as application/json; the invoice part is added below depending on
    // bad.Invoice.
    std::vector<std::string> arguments{"--form", "elauploadinfo=" + info + ";type=application/json"};
    if (bad.Invoice != "-") {
        std::string invoice = InvoiceFile(AcceptingInsurer());
        // Any other text than "" or "-" is written to bad.xml and sent in place of the fixture.
        if (!bad.Invoice.empty()) {
            invoice = FScratch.File("bad.xml");
            WriteFile(invoice, bad.Invoice);
        }
        arguments.insert(arguments.end(),
                         {"--form", "elauploadstream=@" + invoice + ";type=application/octet-stream"});
    }
    const TCurlResult result = Box("ela/uploads", arguments);
    ASSERT_EQ(result.Status, 400) << result.Body;
    EXPECT_NE(result.ErrorMessage().find(bad.Message), std::string::npos) << result.ErrorMessage();
    EXPECT_TRUE(Control("GET", "uploads").Json().as_array().empty());
}

// A valid info, so the cases that use it fail only because of their invoice part.
const std::string GoodInfo =
    R"({"toOrganization":"RECEIVER","documentReference":"R-1","modus":"production"})";

// InvoiceWithDocumentType expects any DOCTYPE to be refused with "document type", so the SYSTEM
// entity in it is never resolved.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BadUploadTest,
    testing::Values(
        TBadUpload{"InfoNotJson", "toOrganization=RECEIVER", "", "not a JSON object"},
        TBadUpload{"NoReceiver", R"({"documentReference":"R-1","modus":"test"})", "", "toOrganization"},
        TBadUpload{"UnknownReceiver",
                   R"({"toOrganization":"7601001304307","documentReference":"R-1","modus":"test"})", "",
                   "not a MediData participant"},
        TBadUpload{"NoDocumentReference", R"({"toOrganization":"RECEIVER","modus":"test"})", "",
                   "documentReference"},
        TBadUpload{"UnknownModus",
                   R"({"toOrganization":"RECEIVER","documentReference":"R-1","modus":"live"})", "", "modus"},
        TBadUpload{
            "PrintLanguageOutsideTheFour",
            R"({"toOrganization":"RECEIVER","documentReference":"R-1","modus":"test","printLanguage":"rm"})",
            "", "printLanguage"},
        TBadUpload{"NoInvoicePart", GoodInfo, "-", "elauploadstream"},
        TBadUpload{"InvoiceNotWellFormed", GoodInfo, "<invoice:request xmlns:invoice='x'>", "line"},
        TBadUpload{"InvoiceOfAnotherKind", GoodInfo,
                   R"(<response xmlns="http://www.forum-datenaustausch.ch/invoice"/>)",
                   "generalInvoiceRequest"},
        TBadUpload{"InvoiceInAnotherNamespace", GoodInfo, R"(<request xmlns="urn:other"/>)",
                   "generalInvoiceRequest"},
        TBadUpload{"InvoiceWithDocumentType", GoodInfo,
                   "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                   "<request xmlns=\"http://www.forum-datenaustausch.ch/invoice\">&x;</request>",
                   "document type"}),
    [](const testing::TestParamInfo<TBadUpload>& info) { return info.param.Name; });

} // namespace
} // namespace boxsim::test
