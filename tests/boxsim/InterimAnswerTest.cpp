/*
 * Checks the informational answers the simulator sends before its final one, reading them from
 * curl's header dump split into heads. StatusLines keeps only the first line of each head, so a
 * whole exchange compares as one list. One test covers --ignore-expect, where no 100 Continue
 * comes. A parameterised suite covers --interim-status 102,103 on list, upload, refused and
 * HTTP/1.0 requests.
 */
#include "BoxsimFixture.hpp"

namespace boxsim::test {
namespace {

std::vector<std::string> StatusLines(const TCurlResult& result) {
    std::vector<std::string> lines;
    for (const std::string& head : result.Heads()) {
        // Cuts at the first CRLF; a single-line head is kept whole, since find then gives npos.
        lines.push_back(head.substr(0, head.find("\r\n")));
    }
    return lines;
}

class InterimAnswerTest : public TBoxsimTest {};

TEST_F(InterimAnswerTest, IgnoredExpectationSendsNoContinueAndTheBodyFollowsCurlsWait) {
    StartBoxsim({"--ignore-expect"});
    const TCurlResult result =
        UploadDocument("R-1", {"--header", "Expect: 100-continue", "--expect100-timeout", "1"});
    ASSERT_EQ(result.Status, 201) << result.Trace;
    EXPECT_EQ(StatusLines(result), (std::vector<std::string>{"HTTP/1.1 201 Created"}));
    EXPECT_NE(result.Trace.find("Done waiting for 100-continue"), std::string::npos) << result.Trace;
    EXPECT_EQ(UploadCounts(), (std::map<std::string, std::int64_t>{{"R-1", 1}}));
}

struct TInterimCase {
    const char* Name;
    std::string Path;
    std::vector<std::string> Client;
    std::vector<std::string> StatusLines;
};

class InterimStatusTest : public TBoxsimTest, public testing::WithParamInterface<TInterimCase> {};

TEST_P(InterimStatusTest, PrecedeTheFinalAnswer) {
    StartBoxsim({"--interim-status", "102,103"});
    std::vector<std::string> client = GetParam().Client;
    // Upload paths need the multipart form appended after the per-case options.
    if (GetParam().Path == "ela/uploads") {
        const std::vector<std::string> form =
            UploadForm(Info(AcceptingInsurer()), InvoiceFile(AcceptingInsurer()));
        client.insert(client.end(), form.begin(), form.end());
    }
    const TCurlResult result = Box(GetParam().Path, client);
    EXPECT_EQ(result.ExitCode, 0) << result.Trace;
    EXPECT_EQ(StatusLines(result), GetParam().StatusLines) << result.Trace;
    for (const std::string& head : result.Heads()) {
        // Each 103 head must carry the preload Link header.
        if (head.rfind("HTTP/1.1 103", 0) == 0) {
            EXPECT_NE(head.find("\r\nLink: </style.css>; rel=preload"), std::string::npos) << head;
        }
    }
}

// Expected status lines in order: 100 only where curl asked for it, the 102 and 103 interims
// before both success and refusal, and no interims at all for an HTTP/1.0 client.
INSTANTIATE_TEST_SUITE_P(
    Statuses, InterimStatusTest,
    testing::Values(
        TInterimCase{"BeforeAListAnswer",
                     "ela/downloads",
                     {},
                     {"HTTP/1.1 102 Processing", "HTTP/1.1 103 Early Hints", "HTTP/1.1 200 OK"}},
        TInterimCase{"AfterContinueAndTheBody",
                     "ela/uploads",
                     {"--header", "Expect: 100-continue", "--expect100-timeout", "600"},
                     {"HTTP/1.1 100 Continue", "HTTP/1.1 102 Processing", "HTTP/1.1 103 Early Hints",
                      "HTTP/1.1 201 Created"}},
        TInterimCase{"BeforeARefusal",
                     "ela/uploads",
                     {"--header", "X-CLIENT-ID: other"},
                     {"HTTP/1.1 102 Processing", "HTTP/1.1 103 Early Hints", "HTTP/1.1 403 Forbidden"}},
        TInterimCase{"NoneForAnHttp10Client", "ela/downloads", {"--http1.0"}, {"HTTP/1.0 200 OK"}}),
    [](const testing::TestParamInfo<TInterimCase>& info) { return info.param.Name; });

} // namespace
} // namespace boxsim::test
