#include "BoxsimFixture.hpp"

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
    EXPECT_THROW(result.Json(), std::exception);
}

TEST_F(FaultTest, DropShareBreaksTheAnswerOff) {
    StartBoxsim({"--drop-share", "1"});
    const TCurlResult result = Box("ela/participants");
    EXPECT_NE(result.ExitCode, 0) << "curl must notice the missing bytes";
}

TEST_F(FaultTest, SlowBodyAndLatencyStillDeliverTheWholeAnswer) {
    StartBoxsim({"--slow-body-ms", "1", "--latency-ms", "5", "--participants", "6"});
    const TCurlResult result = Box("ela/participants");
    ASSERT_EQ(result.Status, 200);
    EXPECT_EQ(result.Json().as_array().size(), 6u);
}

TEST_F(FaultTest, ControlPortStaysStraight) {
    StartBoxsim({"--error-share", "1", "--drop-share", "1"});
    const TCurlResult result = Control("GET", "uploads");
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, "[]");
}

TEST_F(FaultTest, NoShareNoFault) {
    StartBoxsim({"--error-share", "0"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Box("ela/downloads").Status, 200);
    }
}

} // namespace
} // namespace boxsim::test
