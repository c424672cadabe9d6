/*
 * Starts the simulator with and without a --state file, stops it, starts it again and compares
 * what the control and box interfaces report before and after the restart. The fixture's
 * StartBoxsim must run before any request. A separate test round-trips the Base64 helpers.
 */
#include "BoxsimFixture.hpp"
#include "boxsim/Base64.hpp"

namespace boxsim::test {
namespace {

class StateTest : public TBoxsimTest {};

TEST_F(StateTest, RestartWithTheStateFileKeepsUploadsDownloadsAndNotifications) {
    const std::string stateFile = FScratch.File("box.sqlite");
    // With --processing-polls 0 an upload reads DONE on its first status query, as the assertion
    // after the first upload requires.
    StartBoxsim({"--state", stateFile, "--processing-polls", "0"});
    const std::string answered = UploadOk(AcceptingInsurer());
    ASSERT_EQ(Text(Box("ela/uploads/" + answered + "/status").Json().at("status")), "DONE");
    // The silent insurer's upload is checked only after the restart, where it too must read DONE
    // from the stored state.
    const std::string waiting = UploadOk(SilentInsurer());
    ASSERT_EQ(Control("POST", "notifications", R"({"list":"system","subject":{"de":"Wartung"}})").Status,
              201);
    const std::string uploadsBefore = Control("GET", "uploads").Body;
    const std::string downloadsBefore = Box("ela/downloads").Body;
    // A clean stop with exit code 0 comes before the second process opens the same state file.
    ASSERT_EQ(FBoxsim->Stop(), 0);

    StartBoxsim({"--state", stateFile, "--processing-polls", "0"});
    EXPECT_EQ(Control("GET", "uploads").Body, uploadsBefore);
    EXPECT_EQ(Box("ela/downloads").Body, downloadsBefore);
    EXPECT_EQ(Text(Box("ela/uploads/" + waiting + "/status").Json().at("status")), "DONE");
    const boost::json::array system = Box("system/notifications").Json().as_array();
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(Text(system[0].at("subject").at("de")), "Wartung");

    // New notifications continue the numbering, so an id never names two notifications.
    const TCurlResult filed = Control("POST", "notifications", R"({"subject":{"de":"Neu"}})");
    // The new notification's id must differ from the restored one, which shows that the counter
    // was restored along with the data.
    EXPECT_NE(filed.Json().at("id"), system[0].at("id"));
}

TEST_F(StateTest, WithoutAStateFileARestartStartsEmpty) {
    StartBoxsim();
    UploadOk(AcceptingInsurer());
    ASSERT_EQ(FBoxsim->Stop(), 0);
    StartBoxsim();
    EXPECT_EQ(Control("GET", "uploads").Body, "[]");
}

// Lengths 0 to 4 cover each padding case: 1 byte gives two '=', 2 bytes one, 3 bytes none, and 4
// bytes two again. The binary string adds a NUL and 0xff.
TEST(Base64Test, RoundTripsEveryPaddingLength) {
    for (const std::string& bytes :
         std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(FromBase64(Base64(bytes)), bytes);
    }
    EXPECT_EQ(Base64("praxis:geheim"), "cHJheGlzOmdlaGVpbQ==");
    // "abc" is refused because its length is not a multiple of four, and "ab!=" because '!' is
    // outside the alphabet.
    EXPECT_THROW(FromBase64("abc"), std::invalid_argument);
    EXPECT_THROW(FromBase64("ab!="), std::invalid_argument);
}

} // namespace
} // namespace boxsim::test
