/*
 * Pages through the notification and participant lists the way a client following Link rel="next"
 * headers would, and checks limit and offset handling. NextPath joins the list path to the query
 * of each next link and returns an empty path when a page has no such link, which ends every
 * paging loop. FileNotification files notifications through the control port, so a test knows
 * their subjects and order. The drop-marked suite shows how marking notifications fetched while
 * paging by offset shifts the rest under the client.
 */
#include "BoxsimFixture.hpp"

#include <set>

namespace boxsim::test {
namespace {

class PagingTest : public TBoxsimTest {
protected:
    // Follows "Link" rel="next" the way the module does: the list path, then the link's query.
    static std::string NextPath(const std::string& listPath, const std::string& link) {
        // A missing link, or one without a query, gives an empty path. Example: list path
        // "ela/notifications/" and a link ending in "?limit=2&offset=2" give
        // "ela/notifications/?limit=2&offset=2".
        const std::size_t query = link.find('?');
        return query == std::string::npos ? std::string{} : listPath + link.substr(query);
    }

    void FileNotification(const std::string& list, int number) {
        // The JSON is built by concatenation, so list must need no escaping; the number in the
        // subject lets tests check order.
        const std::string body = R"({"list":")" + list + R"(","subject":{"de":"Betreff )" +
                                 std::to_string(number) +
                                 R"("},"message":{"de":"Text"},"severity":"WARNING"})";
        ASSERT_EQ(Control("POST", "notifications", body).Status, 201);
    }
};

TEST_F(PagingTest, NotificationsPageByLinkWhileEachIsMarkedFetched) {
    StartBoxsim();
    // Five ela notifications and one system notification, to show that the two lists are kept
    // apart.
    for (int number = 1; number <= 5; ++number) {
        FileNotification("ela", number);
    }
    FileNotification("system", 6);

    std::vector<std::string> subjects;
    std::vector<std::size_t> pageSizes;
    // The module puts a "/" between the list path and the query of every page after the first.
    std::string path = "ela/notifications?limit=2";
    while (!path.empty()) {
        const TCurlResult page = Box(path);
        ASSERT_EQ(page.Status, 200) << page.Body;
        const boost::json::array notifications = page.Json().as_array();
        pageSizes.push_back(notifications.size());
        for (const boost::json::value& notification : notifications) {
            subjects.emplace_back(notification.at("subject").at("de").as_string());
            const std::string id(notification.at("id").as_string());
            // Each notification is marked fetched as soon as it is read, yet paging by link still
            // reaches all five.
            ASSERT_EQ(
                PutJson("ela/notifications/" + id + "/status", R"({"notificationFetched":true})").Status,
                200);
        }
        path = NextPath("ela/notifications/", page.NextLink());
    }
    // Limit 2 over five notifications gives pages of 2, 2 and 1; the last page carries no next
    // link.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"Betreff 1", "Betreff 2", "Betreff 3", "Betreff 4", "Betreff 5"}));
    // Once all five are marked, the ela list is empty while the system notification remains.
    EXPECT_EQ(Box("ela/notifications").Body, "[]");

    const boost::json::array system = Box("system/notifications?limit=1000").Json().as_array();
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].at("severity"), "WARNING");
}

// With --notifications-drop-marked the list pages by offset over the notifications not marked yet, so a
// client that marks while it pages finds the rest moved forward past its next offset.
struct TOffsetPaging {
    const char* Name;
    // Whether each listed notification is marked fetched before the next page is requested.
    bool MarkWhilePaging;
    // Queries of the next links, in order.
    std::vector<std::string> NextQueries;
    std::vector<std::string> Seen;
    // Subjects still unmarked after paging.
    std::vector<std::string> Left;
};

class DropMarkedPagingTest : public PagingTest, public testing::WithParamInterface<TOffsetPaging> {};

// Runs one client per row and compares the next-link queries, the subjects seen and those left
// unmarked afterwards.
TEST_P(DropMarkedPagingTest, PagesByOffsetOverTheUnmarkedNotifications) {
    const TOffsetPaging& paging = GetParam();
    StartBoxsim({"--notifications-drop-marked"});
    for (int number = 1; number <= 5; ++number) {
        FileNotification("ela", number);
    }
    std::vector<std::string> queries;
    std::vector<std::string> seen;
    std::string path = "ela/notifications?limit=2";
    while (!path.empty()) {
        const TCurlResult page = Box(path);
        ASSERT_EQ(page.Status, 200) << page.Body;
        const boost::json::array notifications = page.Json().as_array();
        for (const boost::json::value& notification : notifications) {
            seen.emplace_back(notification.at("subject").at("de").as_string());
            const std::string id(notification.at("id").as_string());
            if (paging.MarkWhilePaging) {
                ASSERT_EQ(
                    PutJson("ela/notifications/" + id + "/status", R"({"notificationFetched":true})").Status,
                    200);
            }
        }
        path = NextPath("ela/notifications/", page.NextLink());
        if (!path.empty()) {
            // Keeps only the query, from the question mark on.
            queries.push_back(path.substr(path.find('?')));
        }
    }
    EXPECT_EQ(queries, paging.NextQueries);
    EXPECT_EQ(seen, paging.Seen);
    std::vector<std::string> left;
    // Read without a limit, and nothing here is marked.
    const boost::json::array unmarked = Box("ela/notifications").Json().as_array();
    for (const boost::json::value& notification : unmarked) {
        left.emplace_back(notification.at("subject").at("de").as_string());
    }
    EXPECT_EQ(left, paging.Left);
}

// With marking, offset 0 shows 1 and 2 and marks them, so the unmarked list becomes 3, 4, 5 and
// offset 2 shows only 5; 3 and 4 are never seen and stay unmarked. Without marking, offsets 0, 2
// and 4 show all five.
INSTANTIATE_TEST_SUITE_P(
    Clients, DropMarkedPagingTest,
    testing::Values(TOffsetPaging{"MarkingSkipsWhatMovedForward",
                                  true,
                                  {"?limit=2&offset=2"},
                                  {"Betreff 1", "Betreff 2", "Betreff 5"},
                                  {"Betreff 3", "Betreff 4"}},
                    TOffsetPaging{"ReadingOnlySeesEverything",
                                  false,
                                  {"?limit=2&offset=2", "?limit=2&offset=4"},
                                  {"Betreff 1", "Betreff 2", "Betreff 3", "Betreff 4", "Betreff 5"},
                                  {"Betreff 1", "Betreff 2", "Betreff 3", "Betreff 4", "Betreff 5"}}),
    [](const testing::TestParamInfo<TOffsetPaging>& info) { return info.param.Name; });

// A false mark is refused with 400, the id under the other list is unknown with 404, and once the
// id is marked, marking it again gives 404 as well.
TEST_F(PagingTest, FetchedMarkNeedsTrueAndAKnownIdOfThatList) {
    StartBoxsim();
    FileNotification("system", 1);
    const std::string id(Box("system/notifications").Json().at(0).at("id").as_string());
    EXPECT_EQ(PutJson("system/notifications/" + id + "/status", R"({"notificationFetched":false})").Status,
              400);
    EXPECT_EQ(PutJson("ela/notifications/" + id + "/status", R"({"notificationFetched":true})").Status, 404);
    EXPECT_EQ(PutJson("system/notifications/" + id + "/status", R"({"notificationFetched":true})").Status,
              200);
    EXPECT_EQ(PutJson("system/notifications/" + id + "/status", R"({"notificationFetched":true})").Status,
              404);
}

// Seven participants at limit 3 give pages of 3, 3 and 1, and every GLN must be valid and
// different from the others.
TEST_F(PagingTest, ParticipantsPageByLinkUntilTheLastPage) {
    StartBoxsim({"--participants", "7"});
    std::set<std::string> glns;
    std::vector<std::size_t> pageSizes;
    std::string path = "ela/participants?limit=3";
    while (!path.empty()) {
        const TCurlResult page = Box(path);
        ASSERT_EQ(page.Status, 200) << page.Body;
        const boost::json::array participants = page.Json().as_array();
        pageSizes.push_back(participants.size());
        for (const boost::json::value& participant : participants) {
            const std::string gln(participant.at("glnReceiver").as_string());
            EXPECT_TRUE(simcommon::IsValidGln(gln)) << gln;
            glns.insert(gln);
            for (const char* member : {"name", "street", "zipCode", "town"}) {
                EXPECT_TRUE(participant.at(member).is_string()) << member;
            }
        }
        // Here the list path has no trailing slash, unlike the notification paging above.
        path = NextPath("ela/participants", page.NextLink());
    }
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_EQ(glns.size(), 7u);
}

// Records from the file are served as written, even members of unexpected type or unknown name,
// except that the answer member is dropped.
TEST_F(PagingTest, ParticipantsFromAFileKeepTheirMembersButNotTheAnswerMark) {
    const std::string file = FScratch.File("participants.json");
    WriteFile(file,
              R"([{"glnReceiver":"7601001304307","bagNumber":"not a number","name":"Kasse","lawTypes":[],)"
              R"("answer":"pending","extra":{"kept":true}}])");
    StartBoxsim({"--participants-file", file});
    const boost::json::array participants = Box("ela/participants").Json().as_array();
    ASSERT_EQ(participants.size(), 1u);
    EXPECT_EQ(participants[0].at("bagNumber"), "not a number");
    EXPECT_EQ(participants[0].at("extra").at("kept"), true);
    EXPECT_FALSE(participants[0].as_object().contains("answer"));
}

TEST_F(PagingTest, LimitOutsideOneToThousandIsRefused) {
    StartBoxsim();
    // Limit 0, limit 1001, a non-numeric limit and a negative offset are each refused with 400.
    for (const std::string query : {"limit=0", "limit=1001", "limit=ten", "offset=-1"}) {
        EXPECT_EQ(Box("ela/participants?" + query).Status, 400) << query;
    }
    // A non-numeric after parameter is refused too.
    EXPECT_EQ(Box("ela/notifications?after=x").Status, 400);
    EXPECT_TRUE(Box("ela/participants?limit=1000").NextLink().empty()) << "50 participants fit one page";
}

} // namespace
} // namespace boxsim::test
