#include "WebForm.hpp"
#include "WebMarkup.hpp"
#include "WebPassword.hpp"
#include "WebRouting.hpp"
#include "WebSessions.hpp"
#include "WebText.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using hostapp::operator""_html;
using hostapp::THtml;
using hostapp::TLanguage;

template <class T>
concept JoinsMarkup = requires(THtml html, T other) {
    html + other;
};
template <class T>
concept AddsToMarkup = requires(THtml html, T other) {
    html += other;
};

TEST(WebConsoleLanguage, TheBrowsersFirstLanguageTheConsoleSpeaksWinsByWeight) {
    const struct {
        const char* AcceptLanguage;
        TLanguage Expected;
    } cases[] = {
        {"fr-CH, fr;q=0.9, en;q=0.8", TLanguage::French},
        {"en-US,en;q=0.9", TLanguage::English},
        {"es, it;q=0.5, fr;q=0.4", TLanguage::Italian},
        {"en;q=0.2, de-CH;q=0.8", TLanguage::German},
        {"de;q=0, fr;q=0.1", TLanguage::French},
        {"IT-it", TLanguage::Italian},
        {"es, pt", TLanguage::German},
        {"", TLanguage::German},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostapp::LanguageOf(c.AcceptLanguage), c.Expected) << c.AcceptLanguage;
    }
}

TEST(WebConsoleText, MarkupAndQuotesBecomeText) {
    EXPECT_EQ(hostapp::Html("<img src=x onerror='a(\"1\")'>&amp;").Markup(),
              "&lt;img src=x onerror=&#39;a(&quot;1&quot;)&#39;&gt;&amp;amp;");
}

TEST(WebConsoleText, TextBecomesMarkupOnlyEscaped) {
    // Text made at run time has no way into markup but the escaping: no constructor, no conversion, no +.
    static_assert(!std::is_constructible_v<THtml, std::string>);
    static_assert(!std::is_constructible_v<THtml, std::string_view>);
    static_assert(!std::is_constructible_v<THtml, const char*>);
    static_assert(!JoinsMarkup<std::string> && !JoinsMarkup<const char*> && !JoinsMarkup<std::string_view>);
    static_assert(!AddsToMarkup<std::string> && !AddsToMarkup<const char*>);
    static_assert(JoinsMarkup<THtml> && AddsToMarkup<THtml>);

    const std::string name = "<b>Meier & Söhne</b>";
    THtml cell = "<td class=\"name\">"_html + hostapp::Html(name);
    cell += "</td>"_html;
    EXPECT_EQ(cell.Markup(), "<td class=\"name\">&lt;b&gt;Meier &amp; Söhne&lt;/b&gt;</td>");
    EXPECT_EQ(THtml().Markup(), "");
}

TEST(WebConsoleRouting, APathMatchesTheRowsOfItsPatternAndNamesItsItem) {
    using enum hostapp::TAccess;
    using enum hostapp::TDatabaseUse;
    using enum hostapp::TPagePolicy;
    constexpr hostapp::TRoute Routes[] = {
        {"GET", "/", nullptr, LoggedIn, None, Console, {}},
        {"GET", "/login", nullptr, Anyone, None, Console, {}},
        {"POST", "/login", nullptr, Anyone, None, Console, {}},
        {"GET", "/outgoing", nullptr, LoggedIn, None, Console, {}},
        {"GET", "/outgoing/{id}", nullptr, LoggedIn, None, Console, {}},
        {"POST", "/outgoing/{id}/done", nullptr, LoggedIn, None, Console, {}},
    };
    const struct {
        std::string_view Method;
        std::string_view Path;
        std::string_view Pattern; // empty: no row
        std::int64_t Id;
        std::vector<std::string_view> Methods;
    } cases[] = {
        {"GET", "/", "/", 0, {"GET"}},
        {"GET", "", "/", 0, {"GET"}},
        {"GET", "//outgoing/", "/outgoing", 0, {"GET"}},
        {"POST", "/login", "/login", 0, {"GET", "POST"}},
        {"PUT", "/login", "", 0, {"GET", "POST"}},
        {"GET", "/outgoing/42", "/outgoing/{id}", 42, {"GET"}},
        {"POST", "/outgoing/42", "", 0, {"GET"}},
        {"POST", "/outgoing/7/done", "/outgoing/{id}/done", 7, {"POST"}},
        {"GET", "/outgoing/7/done", "", 0, {"POST"}},
        {"GET", "/outgoing/0", "", 0, {}},
        {"GET", "/outgoing/-3", "", 0, {}},
        {"GET", "/outgoing/+3", "", 0, {}},
        {"GET", "/outgoing/3x", "", 0, {}},
        {"GET", "/outgoing/99999999999999999999", "", 0, {}},
        {"GET", "/outgoings", "", 0, {}},
        {"GET", "/outgoing/7/done/more", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + std::string(c.Path));
        const hostapp::TRouteMatch match = hostapp::MatchRoute(Routes, c.Method, c.Path);
        EXPECT_EQ(match.Route ? match.Route->Pattern : std::string_view(), c.Pattern);
        if (match.Route) {
            EXPECT_EQ(match.Route->Method, c.Method);
        }
        EXPECT_EQ(match.Id, c.Id);
        EXPECT_EQ(match.Methods, c.Methods);
    }
}

TEST(WebConsoleText, DatesInSwissForm) {
    EXPECT_EQ(hostapp::SwissDateTime("2026-12-13T08:05:30.250+01:00"), "13.12.2026 08:05");
    EXPECT_EQ(hostapp::SwissDateTime("2026-01-02"), "02.01.2026");
    EXPECT_EQ(hostapp::SwissDateTime("not a date"), "not a date");
}

TEST(WebConsoleForm, UrlEncodedFieldsAreDecoded) {
    const auto fields = hostapp::FormFields("password=a+b%2Bc%26d&csrf_token=0f&empty=&bare");
    EXPECT_EQ(fields.at("password"), "a b+c&d");
    EXPECT_EQ(fields.at("csrf_token"), "0f");
    EXPECT_EQ(fields.at("empty"), "");
    EXPECT_EQ(fields.at("bare"), "");
}

TEST(WebConsoleForm, MultipartFieldsKeepTheFilesBytes) {
    // A file whose bytes hold CR LF, a NUL and text that looks like a delimiter without being one.
    const std::string file("\x30\x82\r\n\0--XYZnot\r\n--XY", 17);
    const std::string body =
        "--XYZ\r\nContent-Disposition: form-data; name=\"csrf_token\"\r\n\r\nabc\r\n"
        "--XYZ\r\nContent-Disposition: form-data; name=\"certificate\"; filename=\"a.pfx\"\r\n"
        "Content-Type: application/x-pkcs12\r\n\r\n" +
        file + "\r\n--XYZ--\r\n";
    const auto fields = hostapp::MultipartFields("multipart/form-data; boundary=XYZ", body);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("csrf_token"), "abc");
    EXPECT_EQ(fields->at("certificate"), file);

    EXPECT_FALSE(
        hostapp::MultipartFields("multipart/form-data; boundary=XYZ", body.substr(0, body.size() - 12)));
    EXPECT_FALSE(hostapp::MultipartFields("application/x-www-form-urlencoded", body));
}

TEST(WebConsoleForm, CookieValueByName) {
    EXPECT_EQ(hostapp::CookieValue("a=1; medidata_session=abc; medidata_language=fr", "medidata_session"),
              "abc");
    EXPECT_EQ(hostapp::CookieValue("xmedidata_session=evil", "medidata_session"), "");
}

TEST(WebConsoleLogin, FiveWrongPasswordsMakeTheNextTriesWaitLongerEachTime) {
    hostapp::TLoginThrottle throttle;
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < hostapp::TLoginThrottle::FreeTries - 1; ++i) {
        throttle.Failed(start);
        EXPECT_EQ(throttle.Wait(start), std::chrono::steady_clock::duration::zero());
    }
    throttle.Failed(start);
    EXPECT_EQ(throttle.Wait(start), std::chrono::seconds(2));
    EXPECT_EQ(throttle.Wait(start + std::chrono::seconds(2)), std::chrono::steady_clock::duration::zero());
    throttle.Failed(start + std::chrono::seconds(2));
    EXPECT_EQ(throttle.Wait(start + std::chrono::seconds(2)), std::chrono::seconds(4));
    for (int i = 0; i < 20; ++i) {
        throttle.Failed(start);
    }
    EXPECT_EQ(throttle.Wait(start), std::chrono::minutes(5));
    throttle.Succeeded();
    EXPECT_EQ(throttle.Wait(start), std::chrono::steady_clock::duration::zero());
}

TEST(WebConsolePassword, OnlyThePasswordTheHashWasMadeFromMatches) {
    const std::string hash = hostapp::HashWebPassword("richtig-langes-passwort");
    EXPECT_EQ(hash.rfind("scrypt$131072$8$1$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("richtig"), std::string::npos);
    EXPECT_TRUE(hostapp::WebPasswordMatches(hash, "richtig-langes-passwort"));
    EXPECT_FALSE(hostapp::WebPasswordMatches(hash, "richtig-langes-passworT"));
    EXPECT_NE(hostapp::HashWebPassword("richtig-langes-passwort"), hash) << "a fresh salt each time";

    std::string otherSalt = hash;
    const std::size_t saltStart = std::string("scrypt$131072$8$1$").size();
    otherSalt[saltStart] = otherSalt[saltStart] == '0' ? '1' : '0';
    EXPECT_FALSE(hostapp::WebPasswordMatches(otherSalt, "richtig-langes-passwort"));
    EXPECT_FALSE(hostapp::WebPasswordMatches("plain text", "plain text"));
    EXPECT_THROW(hostapp::HashWebPassword("short"), std::exception);
}

} // namespace
