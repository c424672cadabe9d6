/*
 * Checks the console's access rules against their real classes: user records, sessions, the login
 * throttle, the login form's token and the cookie names. The fixture gives each database test a
 * fresh test host database on one back end. TWebUsers and TWebSessions are built over that
 * database, and the sessions read the time through a lambda over FNow, so a test ages them by
 * moving FNow. The throttle, form and cookie tests need no database, and each builds its own
 * object.
 */
#include "TestSupport.hpp"
#include "WebCookies.hpp"
#include "WebLoginForms.hpp"
#include "WebPassword.hpp"
#include "WebSessions.hpp"
#include "WebThrottle.hpp"
#include "WebUsers.hpp"
#include "host/core/Bytes.hpp"
#include "host/db/HostSchema.hpp"

#include <gtest/gtest.h>

// Who may use the console and for how long: its users and their roles, their sessions in the host database
// (measured on a clock the test moves), the wait after wrong passwords, the login form's signed token and the
// cookies' names. Each on both back ends where the database is involved.
namespace {

using namespace std::chrono_literals;
using host::db::TDbBackend;

class WebAccessStore : public testing::TestWithParam<TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        // The test database is created only after the back end has been checked, so a back end
        // that is not available leaves no file behind.
        FFile = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
    }

    // Counts every stored session row, for whichever user, to show that ending sessions also
    // deletes their rows.
    std::size_t SessionRows() { return FDatabase->Query("SELECT id_sha256 FROM host_web_sessions").size(); }

    // FFile is declared before FDatabase, so FDatabase is destroyed first and the connection
    // closes before its test database goes.
    std::unique_ptr<host::test::TTestHostDatabase> FFile;
    std::shared_ptr<host::db::TDatabase> FDatabase;
    // The sessions' clock, moved by the test.
    host::TDateTime FNow = host::ISO8601ToDate("2026-12-14T08:00:00Z");
};

TEST_P(WebAccessStore, UsersHaveARoleAndAPasswordHashAndNamesThatShowTheSameEverywhere) {
    hostapp::TWebUsers users(*FDatabase);
    users.Add({"anna", hostapp::TWebRole::Staff}, "hash-a");
    users.Add({"dr.meier@praxis", hostapp::TWebRole::Admin}, "hash-m");
    // A name already taken is refused even when the role differs.
    EXPECT_THROW(users.Add({"anna", hostapp::TWebRole::Admin}, "hash-b"), host::Exception);
    for (const std::string& name :
         {std::string(), std::string("a b"), std::string("<b>"), std::string("x\ny"), std::string(65, 'a')}) {
        // The empty name, a space, markup, a line break and a 65-character name are each refused.
        EXPECT_THROW(users.Add({name, hostapp::TWebRole::Staff}, "hash"), host::Exception) << name;
    }
    const auto listed = users.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].Name, "anna");
    EXPECT_EQ(listed[0].Role, hostapp::TWebRole::Staff);
    EXPECT_EQ(listed[1].Role, hostapp::TWebRole::Admin);

    users.SetPassword("anna", "hash-a2");
    EXPECT_EQ(users.Find("anna")->PasswordHash, "hash-a2");
    // Changing the password of a user who does not exist throws rather than creating one.
    EXPECT_THROW(users.SetPassword("nobody-here", "hash"), host::Exception);
    // The password `web-password` sets is admin's; a console without admin gets one as administrator.
    users.SetAdminPassword("hash-admin");
    EXPECT_EQ(users.Find("admin")->User.Role, hostapp::TWebRole::Admin);
    EXPECT_EQ(users.Find("admin")->PasswordHash, "hash-admin");
    // Remove reports whether a user was there: true the first time, false once the user is gone.
    EXPECT_TRUE(users.Remove("anna"));
    EXPECT_FALSE(users.Remove("anna"));
    EXPECT_FALSE(users.Find("anna"));
}

// The layout before named users kept one password in the data store: it becomes the password of admin.
TEST_P(WebAccessStore, TheOnePasswordOfTheOlderLayoutBecomesTheAdministrators) {
    const std::string hash = hostapp::HashWebPassword("das-alte-passwort");
    {
        // A raw connection turns the fresh database back into the older layout: the user and
        // session tables dropped, the hash kept in the data store, and the schema version set to
        // 9.
        const auto raw = FFile->OpenRaw();
        raw->Execute("DROP TABLE host_web_sessions");
        raw->Execute("DROP TABLE host_web_users");
        raw->Execute("INSERT INTO host_datastore (guid, variant, content, stored_at) VALUES (?, '', ?, '')",
                     {std::string("{4E7D2C91-5B3A-4F08-9C6E-1A2B3C4D5E6F}"), host::BytesOf(hash)});
        raw->Execute("UPDATE host_meta SET value = '9' WHERE name = 'schema_version'");
    }
    // The old connection is dropped before reopening, so that Open has to upgrade the older layout
    // to the current one.
    FDatabase.reset();
    FDatabase = FFile->Open();
    EXPECT_EQ(host::db::StoredSchemaVersion(*FDatabase), host::db::CurrentSchemaVersion);
    const auto admin = hostapp::TWebUsers(*FDatabase).Find("admin");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->User.Role, hostapp::TWebRole::Admin);
    EXPECT_TRUE(hostapp::WebPasswordMatches(admin->PasswordHash, "das-alte-passwort"));
    // After the move the data store row is deleted, so the hash survives only as admin's password.
    EXPECT_TRUE(FDatabase->Query("SELECT guid FROM host_datastore").empty()) << "no second copy of the hash";
}

TEST_P(WebAccessStore, ASessionLastsWhileItIsUsedUpToItsLifetimeAndEndsWithItsUser) {
    hostapp::TWebUsers(*FDatabase).Add({"anna", hostapp::TWebRole::Staff}, "hash");
    // The lambda reads FNow at each call, so every later change to FNow changes the age the
    // sessions see.
    hostapp::TWebSessions sessions(FDatabase, [this] { return FNow; });
    const std::string id = sessions.Start("anna");
    const auto found = sessions.Find(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->User.Name, "anna");
    EXPECT_EQ(found->User.Role, hostapp::TWebRole::Staff);
    EXPECT_EQ(found->CsrfToken.size(), 64u);
    // Querying with the id the browser holds finds no row.
    EXPECT_TRUE(FDatabase->Query("SELECT id_sha256 FROM host_web_sessions WHERE id_sha256 = ?", {id}).empty())
        << "the database holds no id a browser could send";

    // Busy: a request every 20 minutes keeps it alive for its whole lifetime, each one counting as its last
    // use; the next one, 12 h 20 min after the login, finds it ended however busy it was.
    for (int request = 1; request <= 36; ++request) {
        // 36 steps of 20 minutes reach 720 minutes, 12 hours after the login, and every Find still
        // succeeds.
        FNow += 20min;
        ASSERT_TRUE(sessions.Find(id)) << "request " << request << ", " << request * 20 << " min in";
    }
    // The 37th step reaches 740 minutes, past the lifetime, although the session was last used
    // only 20 minutes before.
    FNow += 20min;
    EXPECT_FALSE(sessions.Find(id));

    const std::string idle = sessions.Start("anna");
    FNow += 29min;
    EXPECT_TRUE(sessions.Find(idle));
    // The idle session's last use was the Find at 29 minutes, so this Find comes 31 minutes after
    // it.
    FNow += 31min;
    EXPECT_FALSE(sessions.Find(idle)) << "31 minutes without a request";

    const std::string setBack = sessions.Start("anna");
    FNow -= 1h;
    EXPECT_FALSE(sessions.Find(setBack)) << "a clock set back before the login cannot tell the session's age";
    // Puts the clock back where it was, so the next session starts at the same time as the earlier
    // ones.
    FNow += 1h;

    const std::string removed = sessions.Start("anna");
    ASSERT_TRUE(sessions.Find(removed));
    hostapp::TWebUsers(*FDatabase).Remove("anna");
    // Removing the user ends the user's sessions, and their rows are deleted as well.
    EXPECT_FALSE(sessions.Find(removed));
    EXPECT_EQ(SessionRows(), 0u);
}

TEST_P(WebAccessStore, AnEndedSessionIsGoneForEveryCopyOfItsCookieAndTheRoleIsReadAtEachRequest) {
    hostapp::TWebUsers users(*FDatabase);
    users.Add({"anna", hostapp::TWebRole::Staff}, "hash");
    hostapp::TWebSessions sessions(FDatabase, [this] { return FNow; });
    const std::string id = sessions.Start("anna");
    const std::string other = sessions.Start("anna");
    // Only the ended session goes; `other` belongs to the same user and stays.
    sessions.End(id);
    EXPECT_FALSE(sessions.Find(id));
    // A new TWebSessions over the same database sees the same state, so the sessions live in the
    // database and not in the object.
    EXPECT_FALSE(hostapp::TWebSessions(FDatabase, [this] { return FNow; }).Find(id))
        << "another process of the same database";
    EXPECT_TRUE(hostapp::TWebSessions(FDatabase, [this] { return FNow; }).Find(other))
        << "a restart logs nobody out";
    EXPECT_FALSE(sessions.Find(""));
    // An empty id and an id of 64 zeros are never found.
    EXPECT_FALSE(sessions.Find(std::string(64, '0')));
}

INSTANTIATE_TEST_SUITE_P(Backends, WebAccessStore,
                         testing::Values(TDbBackend::SQLite, TDbBackend::PostgreSQL),
                         host::test::BackendName);

TEST(WebConsoleLogin, WrongPasswordsWaitPerAddressAndUserAndNeverHoldUpAnotherAddress) {
    hostapp::TLoginThrottle throttle;
    // A fixed time point an hour after the clock's epoch, so the waits do not depend on the real
    // time.
    const auto start = hostapp::TLoginThrottle::TClock::time_point{} + 1h;
    const auto zero = hostapp::TLoginThrottle::TClock::duration::zero();
    for (int i = 0; i < hostapp::TLoginThrottle::FreeTries - 1; ++i) {
        throttle.Failed("127.0.0.2", "admin", start);
        EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start), zero);
    }
    throttle.Failed("127.0.0.2", "admin", start);
    // The FreeTries-th failure brings the first wait of 2 s, and it is over at start + 2 s.
    EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start), 2s);
    EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start + 2s), zero);
    throttle.Failed("127.0.0.2", "admin", start + 2s);
    // One more failure doubles the wait to 4 s.
    EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start + 2s), 4s);
    for (int i = 0; i < 20; ++i) {
        throttle.Failed("127.0.0.2", "admin", start);
    }
    // Twenty more failures would keep doubling the wait, but it stops at 5 minutes.
    EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start), 5min);

    // The same user from another address, and another user of the attacker's address, go ahead.
    EXPECT_EQ(throttle.Wait("127.0.0.1", "admin", start), zero);
    EXPECT_EQ(throttle.Wait("192.168.1.20", "admin", start), zero);
    EXPECT_EQ(throttle.Wait("127.0.0.3", "anna", start), zero);

    // Guessing through many names from one address waits too.
    hostapp::TLoginThrottle names;
    // Each of these names fails once, but FreeTriesPerAddress failures from one address make that
    // address wait even for a name it never tried.
    for (int i = 0; i < hostapp::TLoginThrottle::FreeTriesPerAddress; ++i) {
        names.Failed("10.0.0.9", "user" + std::to_string(i), start);
    }
    EXPECT_GT(names.Wait("10.0.0.9", "someone-new", start), zero);
    EXPECT_EQ(names.Wait("10.0.0.8", "someone-new", start), zero);

    // A success clears the count for that address and user.
    throttle.Succeeded("127.0.0.2", "admin");
    EXPECT_EQ(throttle.Wait("127.0.0.2", "admin", start), zero);

    // Old counts are forgotten: the memory stays bounded.
    hostapp::TLoginThrottle forgetting;
    for (int i = 0; i < 10; ++i) {
        forgetting.Failed("10.0.0.1", "admin", start);
    }
    // The failure from another address, recorded after Memory has passed, drops the older counts.
    // Wait is then asked at start + 1 s and finds nothing for 10.0.0.1.
    forgetting.Failed("10.0.0.2", "admin", start + hostapp::TLoginThrottle::Memory + 1s);
    EXPECT_EQ(forgetting.Wait("10.0.0.1", "admin", start + 1s), zero);
}

TEST(WebConsoleLogin, TheLoginFormsTokenIsSignedForItsBrowserAndExpires) {
    const hostapp::TLoginForms forms;
    const auto now = hostapp::TLoginForms::TClock::now();
    const std::string nonce(32, 'a');
    const std::string token = forms.Token(nonce, now);
    EXPECT_TRUE(forms.Valid(token, nonce, now + 1h));
    EXPECT_FALSE(forms.Valid(token, std::string(32, 'b'), now)) << "another browser's login cookie";
    EXPECT_FALSE(forms.Valid(token, "", now));
    EXPECT_FALSE(forms.Valid(token, nonce, now + hostapp::TLoginForms::Validity + 1s));
    // Each TLoginForms has its own key, so a second instance rejects the first one's token.
    EXPECT_FALSE(hostapp::TLoginForms().Valid(token, nonce, now)) << "another process's key";
    std::string tampered = token;
    // Swapping 'f' and 'e' always changes character 3, whatever it was.
    tampered[3] = tampered[3] == 'f' ? 'e' : 'f';
    EXPECT_FALSE(forms.Valid(tampered, nonce, now)) << "a later expiry written in";
    EXPECT_FALSE(forms.Valid("", nonce, now));
    // The token is lowercase hexadecimal only.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
}

TEST(WebConsoleCookies, NamedForTheirConsoleSecureAndHostOnlyOverTls) {
    hostapp::TWebRequest plain;
    plain.LocalPort = 8080;
    hostapp::TWebRequest other = plain;
    other.LocalPort = 8081;
    hostapp::TWebRequest tls = plain;
    tls.Secure = true;
    // Without TLS the cookie name carries the port; over TLS it takes the `__Host-` prefix and no
    // port.
    EXPECT_EQ(hostapp::CookieName(hostapp::SessionCookie, plain), "medidata_session_8080");
    EXPECT_EQ(hostapp::CookieName(hostapp::SessionCookie, tls), "__Host-medidata_session");
    EXPECT_EQ(hostapp::SetConsoleCookie(hostapp::SessionCookie, "abc", tls),
              "__Host-medidata_session=abc; Path=/; HttpOnly; SameSite=Strict; Secure");
    // A Max-Age of 0 with an empty value clears the cookie.
    EXPECT_EQ(hostapp::SetConsoleCookie(hostapp::SessionCookie, "", plain, 0),
              "medidata_session_8080=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    // The browser sends both consoles' cookies to either; each reads its own only.
    plain.Cookie = other.Cookie = "medidata_session_8080=first; medidata_session_8081=second";
    EXPECT_EQ(hostapp::ConsoleCookie(hostapp::SessionCookie, plain), "first");
    EXPECT_EQ(hostapp::ConsoleCookie(hostapp::SessionCookie, other), "second");
    tls.Cookie = plain.Cookie;
    // A request over TLS reads only the `__Host-` name, so the port-named cookies give it nothing.
    EXPECT_EQ(hostapp::ConsoleCookie(hostapp::SessionCookie, tls), "");
}

} // namespace
