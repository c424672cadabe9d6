// One simulator for many practices (--accounts N): each account has its own uploads, and its control port
// below /accounts/K; a request fits one account with all three of user, password and client id, or none.
#include "BoxsimFixture.hpp"

namespace boxsim::test {
namespace {

// Helpers for talking to accounts other than the first, each with its own credentials and its own
// control path.
class AccountsTest : public TBoxsimTest {
protected:
    // The client of account `number` (from 2): "-NUMBER" after user, password and client id.
    static std::vector<std::string> ClientOf(unsigned number, const std::string& clientIdSuffix) {
        // For number 2 the suffix is "-2", so the user is Username-2 with password Password-2; the
        // client id suffix is passed on its own, which lets a test pair one account's user with
        // another's id.
        std::string suffix = "-";
        suffix += std::to_string(number);
        return {"--cacert",    SuitePki->Ca(),
                "--cert-type", "P12",
                "--cert",      SuitePki->ClientPfx() + ":" + TPki::ClientPassword,
                "--user",      std::string(TBoxsim::Username) + suffix + ":" + TBoxsim::Password + suffix,
                "--header",    std::string("X-CLIENT-ID: ") + TBoxsim::ClientId + clientIdSuffix};
    }

    // Uploads the accepting insurer's invoice under documentReference with exactly the given
    // client arguments.
    TCurlResult UploadAs(const std::vector<std::string>& client, const std::string& documentReference) {
        return BoxAs(
            client, "ela/uploads",
            UploadForm(Info(AcceptingInsurer(), documentReference), InvoiceFile(AcceptingInsurer())));
    }

    // Reads accounts/N/uploads/by-document on the control port and maps each document reference to
    // its "count".
    std::map<std::string, std::int64_t> UploadCountsOf(unsigned number) {
        const TCurlResult result =
            Control("GET", "accounts/" + std::to_string(number) + "/uploads/by-document");
        EXPECT_EQ(result.Status, 200) << result.Body;
        const boost::json::value uploads = result.Json();
        std::map<std::string, std::int64_t> counts;
        for (const auto& [reference, document] : uploads.as_object()) {
            counts[std::string(reference)] = document.at("count").as_int64();
        }
        return counts;
    }
};

TEST_F(AccountsTest, EachAccountKeepsItsOwnUploadsAndOnlyAWholeAccountIsServed) {
    StartBoxsim({"--accounts", "3"});
    EXPECT_EQ(UploadDocument("R-FIRST").Status, 201);
    EXPECT_EQ(UploadAs(ClientOf(2, "-2"), "R-SECOND").Status, 201);
    // Account 4 does not exist with --accounts 3, so the credentials fit no account and the answer
    // is 401.
    EXPECT_EQ(UploadAs(ClientOf(4, "-4"), "R-FOURTH").Status, 401) << "there are three accounts";
    EXPECT_EQ(UploadAs(ClientOf(2, ""), "R-MIXED").Status, 401)
        << "account 2's user with account 1's client id";
    EXPECT_EQ(UploadAs(ClientOf(3, "-2"), "R-MIXED").Status, 401)
        << "account 3's user with account 2's client id";

    // The control path without an account prefix shows account 1's uploads only.
    EXPECT_EQ(UploadCounts(), (std::map<std::string, std::int64_t>{{"R-FIRST", 1}}));
    EXPECT_EQ(UploadCountsOf(1), (std::map<std::string, std::int64_t>{{"R-FIRST", 1}}));
    EXPECT_EQ(UploadCountsOf(2), (std::map<std::string, std::int64_t>{{"R-SECOND", 1}}));
    EXPECT_EQ(UploadCountsOf(3), (std::map<std::string, std::int64_t>{}));
    const TCurlResult downloads = BoxAs(ClientOf(2, "-2"), "ela/downloads");
    EXPECT_EQ(downloads.Status, 200) << downloads.Body;

    // The summary lists accounts 1 to 3 in order; only the first two got an upload, hence 1 for i
    // < 2 and 0 for the third.
    const TCurlResult summary = Control("GET", "accounts");
    ASSERT_EQ(summary.Status, 200) << summary.Body;
    const boost::json::array accounts = summary.Json().as_array();
    ASSERT_EQ(accounts.size(), 3U);
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(accounts[i].at("account").to_number<std::int64_t>(), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(accounts[i].at("uploads").to_number<std::int64_t>(), i < 2 ? 1 : 0) << i + 1;
        EXPECT_EQ(accounts[i].at("mostUploadsOfOneDocument").to_number<std::int64_t>(), i < 2 ? 1 : 0);
    }
    // An account number beyond the configured three has no control path.
    EXPECT_EQ(Control("GET", "accounts/4/uploads").Status, 404);
}

} // namespace
} // namespace boxsim::test
