/*
 * Runs the web-user and web-password commands in separate processes, passwords fed on standard
 * input, and checks their output, the stored users and their refusals. One test takes a user
 * through add, list, password change and removal, reading the stored hash between steps; the other
 * feeds commands that must fail and checks the user list afterwards.
 */
#include "HostProgramFixture.hpp"
#include "WebPassword.hpp"
#include "WebUsers.hpp"

#include <gmock/gmock.h>

// The web console's users as an administrator of the practice's server sets them up: each command in its own
// process, passwords on standard input.
namespace {

using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;

TEST_F(THostProgramTest, WebUsersAreAddedListedGivenPasswordsAndRemoved) {
    ASSERT_EQ(Run({"init"}).ExitCode, 0);
    const auto added = RunWithInput("anna-ihr-passwort\n", {"web-user", "add", "anna", "--role", "staff"});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    EXPECT_EQ(added.Out, "web console user anna added (staff)\n");
    // Without a user name, web-password sets the password of the user admin, which then appears in
    // the list beside anna.
    const auto admin = RunWithInput("chef-passwort-1\n", {"web-password"});
    ASSERT_EQ(admin.ExitCode, 0) << admin.Err;
    EXPECT_EQ(admin.Out, "web console password of user admin set\n");
    // Each listed line is name, tab, role.
    EXPECT_EQ(Run({"web-user", "list"}).Out, "admin\tadmin\nanna\tstaff\n");

    const auto changed = RunWithInput("anna-neues-passwort\n", {"web-user", "password", "anna"});
    ASSERT_EQ(changed.ExitCode, 0) << changed.Err;
    {
        auto database = host::db::OpenHostDatabase(FDatabasePath);
        const auto anna = hostapp::TWebUsers(*database).Find("anna");
        ASSERT_TRUE(anna);
        EXPECT_TRUE(hostapp::WebPasswordMatches(anna->PasswordHash, "anna-neues-passwort"));
        // The stored hash must match the new password yet hold none of its plain text.
        EXPECT_EQ(anna->PasswordHash.find("anna-neues"), std::string::npos);
    }
    const auto removed = Run({"web-user", "remove", "anna"});
    ASSERT_EQ(removed.ExitCode, 0) << removed.Err;
    EXPECT_EQ(Run({"web-user", "list"}).Out, "admin\tadmin\n");
}

TEST_F(THostProgramTest, WebUserCommandsRefuseWhatCannotWorkAndChangeNothing) {
    ASSERT_EQ(RunWithInput("anna-ihr-passwort\n", {"web-user", "add", "anna", "--role", "staff"}).ExitCode,
              0);
    // Each case gives the arguments, the standard input and a substring the refusal must write to
    // standard error.
    const struct {
        std::vector<std::string> Arguments;
        std::string Input;
        std::string Said;
    } cases[] = {
        {{"web-user", "add", "anna", "--role", "admin"}, "noch-ein-passwort\n", "has a user anna already"},
        {{"web-user", "add", "eva", "--role", "owner"}, "noch-ein-passwort\n", "no role of the web console"},
        {{"web-user", "add", "eva maria", "--role", "staff"},
         "noch-ein-passwort\n",
         "cannot be a user's name"},
        {{"web-user", "add", "eva", "--role", "staff"}, "kurz\n", "at least 8 characters"},
        {{"web-user", "add", "eva", "--role", "staff"}, "", "Standard input ended"},
        {{"web-user", "password", "eva"}, "noch-ein-passwort\n", "has no user eva"},
        {{"web-user", "remove", "eva"}, "", "has no user eva"},
    };
    for (const auto& c : cases) {
        const auto refused = RunWithInput(c.Input, c.Arguments);
        EXPECT_NE(refused.ExitCode, 0) << c.Said;
        EXPECT_THAT(refused.Err, HasSubstr(c.Said)) << refused.Err;
    }
    // Only anna with role staff remains: the second add of anna as admin changed nothing, no eva
    // was made, and no admin exists here because web-password never ran.
    EXPECT_EQ(Run({"web-user", "list"}).Out, "anna\tstaff\n");
}

} // namespace
