/*
 * Starts the simulator with fault options and checks what reaches curl. A share of 1 faults every
 * answer and 0 faults none, so each test's outcome is fixed. The upload cases form one
 * parameterised suite: each row pairs options with a check of the damaged answer, and the shared
 * test body then requires the upload to be recorded exactly once for its reference. Other tests
 * cover refusing upload requests by number, the control port staying unaffected and a zero share.
 */
#include "BoxsimFixture.hpp"

#include <functional>
#include <regex>

namespace boxsim::test {
namespace {

class FaultTest : public TBoxsimTest {};

TEST_F(FaultTest, ErrorShareOfOneAnswersEveryRequestWith500) {
    StartBoxsim({"--error-share", "1"});
    const TCurlResult result = Box("ela/participants");
    EXPECT_EQ(result.Status, 500);
    EXPECT_EQ(result.ErrorMessage(), "simulated server fault");
}

TEST_F(FaultTest, MalformedJsonShareCutsJsonBodiesShort) {
    StartBoxsim({"--malformed-json-share", "1"});
    const TCurlResult result = Box("ela/participants");
    EXPECT_EQ(result.Status, 200);
    EXPECT_FALSE(result.Body.empty());
    // The body is present but cut short, so parsing it throws.
    EXPECT_THROW(result.Json(), std::exception);
}

TEST_F(FaultTest, DropShareBreaksTheAnswerOff) {
    StartBoxsim({"--drop-share", "1"});
    const TCurlResult result = Box("ela/participants");
    // Only a nonzero exit is required, whatever curl error code it is.
    EXPECT_NE(result.ExitCode, 0) << "curl must notice the missing bytes";
}

TEST_F(FaultTest, SlowBodyAndLatencyStillDeliverTheWholeAnswer) {
    // One millisecond per body step and 5 ms of latency must delay the answer but not shorten it:
    // all 6 participants still parse.
    StartBoxsim({"--slow-body-ms", "1", "--latency-ms", "5", "--participants", "6"});
    const TCurlResult result = Box("ela/participants");
    ASSERT_EQ(result.Status, 200);
    EXPECT_EQ(result.Json().as_array().size(), 6u);
}

// A fault that damages or loses the answer to an upload leaves the upload recorded: the Box took the invoice,
// only the client does not know it.
struct TDamagedAnswer {
    // Becomes the test name suffix through the name generator of the instantiation below.
    const char* Name;
    std::vector<std::string> Options;
    // Checks only the answer; the recorded upload is checked by the shared test body.
    std::function<void(const TCurlResult&)> CheckAnswer;
};

class DamagedUploadAnswerTest : public TBoxsimTest, public testing::WithParamInterface<TDamagedAnswer> {};

TEST_P(DamagedUploadAnswerTest, ReachesTheClientWhileTheUploadIsRecorded) {
    StartBoxsim(GetParam().Options);
    const TCurlResult result = UploadDocument("R-9");
    GetParam().CheckAnswer(result);
    // Exactly one recorded upload for R-9, whatever the client saw.
    EXPECT_EQ(UploadCounts(), (std::map<std::string, std::int64_t>{{"R-9", 1}}));
}

// Case-insensitive; the leading newline restricts matches to a header name at a line start, which
// the newline prepended to Headers makes possible for every line.
const std::regex ContentType{"\\ncontent-type:", std::regex::icase};

// Shared by cut and malformed answers: status 201 and a body that starts with the transmission
// reference prefix (rfind at position 0 is a prefix test), yet does not parse as JSON.
void ExpectCutRecord(const TCurlResult& result) {
    EXPECT_EQ(result.Status, 201);
    EXPECT_EQ(result.Body.rfind(R"({"transmissionReference":"ELA-)", 0), 0u) << result.Body;
    EXPECT_THROW(result.Json(), std::exception) << result.Body;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedUploadAnswerTest,
    testing::Values(TDamagedAnswer{"EmptySuccess",
                                   {"--empty-success-share", "1"},
                                   [](const TCurlResult& result) {
                                       EXPECT_EQ(result.ExitCode, 0) << result.Trace;
                                       EXPECT_EQ(result.Status, 201);
                                       EXPECT_EQ(result.Body, "");
                                       EXPECT_FALSE(std::regex_search(result.Headers, ContentType))
                                           << result.Headers;
                                   }},
                    TDamagedAnswer{"CutSuccess", {"--cut-success-share", "1"}, ExpectCutRecord},
                    TDamagedAnswer{"MalformedJson", {"--malformed-json-share", "1"}, ExpectCutRecord},
                    TDamagedAnswer{"DroppedMidway",
                                   {"--drop-share", "1"},
                                   [](const TCurlResult& result) {
                                       EXPECT_NE(result.ExitCode, 0) << "curl must notice the missing bytes";
                                   }},
                    TDamagedAnswer{"DroppedAfterBody",
                                   {"--drop-after-body-share", "1"},
                                   [](const TCurlResult& result) {
                                       // No status line arrived, so http_code and Status stay 0,
                                       // while Uploaded above zero shows the request body was
                                       // sent.
                                       EXPECT_EQ(result.ExitCode, 52) << "curl: empty reply from server";
                                       EXPECT_EQ(result.Status, 0);
                                       EXPECT_GT(result.Uploaded, 0u);
                                   }},
                    TDamagedAnswer{"ServerErrorAfterTheUploadWasTaken",
                                   {"--error-share", "1"},
                                   [](const TCurlResult& result) {
                                       EXPECT_EQ(result.Status, 500);
                                       EXPECT_EQ(result.ErrorMessage(), "simulated server fault");
                                   }}),
    [](const testing::TestParamInfo<TDamagedAnswer>& info) { return info.param.Name; });

// The numbers count upload requests in order: the second and fourth of five fail with 500 and
// leave no record.
TEST_F(FaultTest, FailUploadRefusesTheNamedUploadRequestsAndRecordsNothingOfThem) {
    StartBoxsim({"--fail-upload", "2,4"});
    std::vector<TCurlResult> results;
    std::vector<long> statuses;
    // Each literal is copied into a std::string, which UploadDocument takes.
    for (const std::string reference : {"R-1", "R-2", "R-3", "R-4", "R-5"}) {
        results.push_back(UploadDocument(reference));
        statuses.push_back(results.back().Status);
    }
    EXPECT_EQ(statuses, (std::vector<long>{201, 500, 201, 500, 201}));
    EXPECT_EQ(results[3].ErrorMessage(), "simulated failure of upload request 4");
    EXPECT_EQ(UploadCounts(), (std::map<std::string, std::int64_t>{{"R-1", 1}, {"R-3", 1}, {"R-5", 1}}));

    // Sent again, a failed document is the sixth upload request and is taken.
    EXPECT_EQ(UploadDocument("R-2").Status, 201);
    // Counted once, since the refused attempt left no record.
    EXPECT_EQ(UploadCounts().at("R-2"), 1);
}

// Even with the error and drop shares at 1, the control port answers normally with the empty
// upload list.
TEST_F(FaultTest, ControlPortStaysStraight) {
    StartBoxsim({"--error-share", "1", "--drop-share", "1"});
    const TCurlResult result = Control("GET", "uploads");
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, "[]");
}

// A share of 0 faults none of the three requests.
TEST_F(FaultTest, NoShareNoFault) {
    StartBoxsim({"--error-share", "0"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Box("ela/downloads").Status, 200);
    }
}

} // namespace
} // namespace boxsim::test
