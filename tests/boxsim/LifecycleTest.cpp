/*
 * Follows an upload through its status polls, the response an insurer files, its confirmation,
 * error notifications and the control port's overrides. StatusOf polls the status endpoint, and
 * polling itself drives the outcome: --processing-polls sets how many polls answer PROCESSING
 * before the status moves on, and an answering insurer's response appears among the downloads only
 * once a poll has returned DONE.
 */
#include "BoxsimFixture.hpp"

namespace boxsim::test {
namespace {

class LifecycleTest : public TBoxsimTest {
protected:
    // Each call is a poll that can advance the upload's status; it returns the status string and
    // fails the test on a non-200 answer.
    std::string StatusOf(const std::string& reference) {
        const TCurlResult result = Box("ela/uploads/" + reference + "/status");
        EXPECT_EQ(result.Status, 200) << result.Body;
        return std::string(result.Json().at("status").as_string());
    }
};

TEST_F(LifecycleTest, StatusIsProcessingForTheConfiguredPollsThenDone) {
    // The first two polls answer PROCESSING, and every later one answers DONE.
    StartBoxsim({"--processing-polls", "2"});
    const std::string reference = UploadOk(SilentInsurer());
    EXPECT_EQ(StatusOf(reference), "PROCESSING");
    EXPECT_EQ(StatusOf(reference), "PROCESSING");
    EXPECT_EQ(StatusOf(reference), "DONE");
    EXPECT_EQ(StatusOf(reference), "DONE");
    EXPECT_EQ(Box("ela/downloads").Body, "[]") << "an insurer that never answers files no response";
}

TEST_F(LifecycleTest, UnknownReferenceIs404WithTheErrorBody) {
    StartBoxsim();
    const TCurlResult result = Box("ela/uploads/ELA-unknown/status");
    EXPECT_EQ(result.Status, 404);
    EXPECT_NE(result.ErrorMessage().find("ELA-unknown"), std::string::npos);
}

TEST_F(LifecycleTest, AnsweringInsurerFilesAResponseThatIsConfirmedAway) {
    // With zero polls, the first poll already answers DONE.
    StartBoxsim({"--processing-polls", "0"});
    const std::string reference = UploadOk(AcceptingInsurer());
    EXPECT_EQ(Box("ela/downloads").Body, "[]") << "nothing is filed before the upload is done";
    ASSERT_EQ(StatusOf(reference), "DONE");

    const boost::json::array downloads = Box("ela/downloads").Json().as_array();
    ASSERT_EQ(downloads.size(), 1u);
    const boost::json::object& entry = downloads[0].as_object();
    EXPECT_EQ(Text(entry.at("senderGln")), AcceptingInsurer());
    EXPECT_EQ(entry.at("documentReference"), "R-1");
    // The download has its own transmission reference, distinct from the upload's.
    const std::string download(entry.at("transmissionReference").as_string());
    EXPECT_NE(download, reference);

    // The Accept header asks for the raw document rather than JSON.
    const TCurlResult document =
        Box("ela/downloads/" + download, {"--header", "Accept: application/octet-stream"});
    ASSERT_EQ(document.Status, 200);
    EXPECT_NE(document.Body.find("<invoice:response"), std::string::npos);
    // The response refers back to the uploaded invoice by its request id.
    EXPECT_NE(document.Body.find("request_id=\"R-2024-0815\""), std::string::npos);
    EXPECT_NE(document.Body.find("<invoice:accepted"), std::string::npos);

    // Only CONFIRMED is accepted; confirming removes the download, so a second confirmation and a
    // fetch both give 404.
    EXPECT_EQ(PutJson("ela/downloads/" + download + "/status", R"({"status":"DONE"})").Status, 400);
    EXPECT_EQ(PutJson("ela/downloads/" + download + "/status", R"({"status":"CONFIRMED"})").Status, 200);
    EXPECT_EQ(Box("ela/downloads").Body, "[]");
    EXPECT_EQ(PutJson("ela/downloads/" + download + "/status", R"({"status":"CONFIRMED"})").Status, 404);
    EXPECT_EQ(Box("ela/downloads/" + download).Status, 404);
}

TEST_F(LifecycleTest, ConfirmationMustBeJson) {
    StartBoxsim();
    // --data-binary without a Content-Type header makes curl send
    // application/x-www-form-urlencoded, which is refused with 415.
    const TCurlResult result =
        Box("ela/downloads/x/status", {"--request", "PUT", "--data-binary", R"({"status":"CONFIRMED"})"});
    EXPECT_EQ(result.Status, 415) << "curl's default form content type is not JSON";
}

TEST_F(LifecycleTest, InvoiceRefusedOnInspectionEndsInErrorWithANotification) {
    StartBoxsim({"--processing-polls", "0"});
    // The invoice names another receiver in its transport than the upload does.
    const TCurlResult upload =
        Box("ela/uploads", UploadForm(Info(AcceptingInsurer(), "R-9"), InvoiceFile(RejectingInsurer())));
    // The upload itself is taken with 201; the mismatch only shows on inspection, as status ERROR.
    ASSERT_EQ(upload.Status, 201) << upload.Body;
    EXPECT_EQ(StatusOf(std::string(upload.Json().at("transmissionReference").as_string())), "ERROR");
    EXPECT_EQ(Box("ela/downloads").Body, "[]");

    // In place of a download, one ela notification names the reference, with texts in German,
    // French and Italian, and the German message names the rejecting insurer.
    const boost::json::array notifications = Box("ela/notifications").Json().as_array();
    ASSERT_EQ(notifications.size(), 1u);
    const boost::json::object& notification = notifications[0].as_object();
    EXPECT_EQ(notification.at("documentReference"), "R-9");
    EXPECT_EQ(notification.at("severity"), "ERROR");
    for (const char* member : {"subject", "message", "potentialReasons", "possibleSolutions"}) {
        for (const char* language : {"de", "fr", "it"}) {
            EXPECT_FALSE(notification.at(member).at(language).as_string().empty())
                << member << "." << language;
        }
    }
    EXPECT_NE(notification.at("message").at("de").as_string().find(RejectingInsurer()), std::string::npos);
    // The notification goes to the ela list only; the system list stays empty.
    EXPECT_EQ(Box("system/notifications").Body, "[]");
}

TEST_F(LifecycleTest, ControlSetsStatusFilesDocumentsAndResets) {
    // Five polls keep the upload in PROCESSING, so ERROR can only come from the control override.
    StartBoxsim({"--processing-polls", "5"});
    const std::string reference = UploadOk(SilentInsurer());
    EXPECT_EQ(Control("PUT", "uploads/" + reference + "/status", R"({"status":"ERROR"})").Status, 200);
    EXPECT_EQ(StatusOf(reference), "ERROR");
    // Status values are case-sensitive: lowercase done is refused.
    EXPECT_EQ(Control("PUT", "uploads/" + reference + "/status", R"({"status":"done"})").Status, 400);

    // One download is generated from the upload with a rejecting answer; the other is filed with a
    // given sender, reference and document.
    EXPECT_EQ(Control("POST", "downloads", R"({"upload":")" + reference + R"(","answer":"rejected"})").Status,
              201);
    EXPECT_EQ(Control("POST", "downloads",
                      R"({"senderGln":"7601000000019","documentReference":"R-5","document":"<x/>"})")
                  .Status,
              201);
    // Index 0 must be the generated download and index 1 the one filed as given.
    const boost::json::array downloads = Box("ela/downloads").Json().as_array();
    ASSERT_EQ(downloads.size(), 2u);
    const TCurlResult generated =
        Box("ela/downloads/" + std::string(downloads[0].at("transmissionReference").as_string()));
    EXPECT_NE(generated.Body.find("<invoice:rejected"), std::string::npos);
    EXPECT_EQ(Box("ela/downloads/" + std::string(downloads[1].at("transmissionReference").as_string())).Body,
              "<x/>");

    // Reset empties downloads and uploads, so the old reference's status becomes 404.
    EXPECT_EQ(Control("POST", "reset").Status, 200);
    EXPECT_EQ(Box("ela/downloads").Body, "[]");
    EXPECT_EQ(Control("GET", "uploads").Body, "[]");
    EXPECT_EQ(Box("ela/uploads/" + reference + "/status").Status, 404);
}

} // namespace
} // namespace boxsim::test
