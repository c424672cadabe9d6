/*
 * Unit tests for the console's helpers, each called directly with fixed input and compared with
 * the expected output. They cover language choice from an Accept-Language header, escaping of
 * run-time text into markup, and matching a method and path against a table of routes. They also
 * cover Swiss date form, wording of host log lines, decoding of URL-encoded and multipart bodies,
 * cookie lookup and password hashing. Two concepts let the markup tests check at compile time that
 * plain strings can neither build nor be joined to THtml. The tests share no state, so their order
 * does not matter.
 */
#include "Markup.hpp"
#include "ThreadCpu.hpp"
#include "WebForm.hpp"
#include "WebLogWording.hpp"
#include "WebPassword.hpp"
#include "WebRouting.hpp"
#include "WebText.hpp"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using hostapp::operator""_html;
using hostapp::THtml;
using hostapp::TLanguage;

// True when `THtml + T` compiles; the static_asserts below use it to prove which operand types the
// markup operator accepts.
template <class T>
concept JoinsMarkup = requires(THtml html, T other) {
    html + other;
};
// Same check for `THtml += T`, kept apart because a type could allow one operator and not the
// other.
template <class T>
concept AddsToMarkup = requires(THtml html, T other) {
    html += other;
};

TEST(WebConsoleLanguage, TheBrowsersFirstLanguageTheConsoleSpeaksWinsByWeight) {
    // Worked cases: for "es, it;q=0.5, fr;q=0.4" the console speaks no Spanish, so Italian wins
    // over French by weight; for "de;q=0, fr;q=0.1" a weight of zero rules German out. Tags match
    // in any letter case ("IT-it"), and a header naming no spoken language, or an empty one, falls
    // back to German.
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

// Every special character is escaped, and an entity already in the text ("&amp;") is escaped
// again, so the text shows as typed and is never read as markup.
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

    // The _html literal is markup as written in the source; the name, known only at run time,
    // enters the cell only through Html(), which escapes its angle brackets and ampersand.
    const std::string name = "<b>Meier & Söhne</b>";
    THtml cell = "<td class=\"name\">"_html + hostapp::Html(name);
    cell += "</td>"_html;
    EXPECT_EQ(cell.Markup(), "<td class=\"name\">&lt;b&gt;Meier &amp; Söhne&lt;/b&gt;</td>");
    // A default THtml holds no markup at all.
    EXPECT_EQ(THtml().Markup(), "");
}

TEST(WebConsoleRouting, APathMatchesTheRowsOfItsPatternAndNamesItsItem) {
    using enum hostapp::TAccess;
    using enum hostapp::TDatabaseUse;
    using enum hostapp::TPagePolicy;
    // The table holds two rows for "/login" that differ only in method, and "{id}" patterns whose
    // item number is read from the path.
    constexpr hostapp::TRoute Routes[] = {
        {"GET", "/", nullptr, LoggedIn, None, Console, {}},
        {"GET", "/login", nullptr, Anyone, None, Console, {}},
        {"POST", "/login", nullptr, Anyone, None, Console, {}},
        {"GET", "/outgoing", nullptr, LoggedIn, None, Console, {}},
        {"GET", "/outgoing/{id}", nullptr, LoggedIn, None, Console, {}},
        {"POST", "/outgoing/{id}/done", nullptr, LoggedIn, None, Console, {}},
    };
    // Pattern is the row expected to match and Id the item number taken from the path; Methods
    // lists the methods of every row whose pattern fits the path, whatever method was asked.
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
    // Traced cases: "//outgoing/" fits "/outgoing" once extra slashes are dropped. "PUT /login"
    // finds no row but still reports GET and POST. An id of 0, a sign, trailing letters or a
    // number too large for int64 fits no pattern, so Methods comes back empty as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + std::string(c.Path));
        const hostapp::TRouteMatch match = hostapp::MatchRoute(Routes, c.Method, c.Path);
        // A null Route stands for no match and is compared as an empty pattern.
        EXPECT_EQ(match.Route ? match.Route->Pattern : std::string_view(), c.Pattern);
        if (match.Route) {
            EXPECT_EQ(match.Route->Method, c.Method);
        }
        EXPECT_EQ(match.Id, c.Id);
        EXPECT_EQ(match.Methods, c.Methods);
    }
}

TEST(WebConsoleText, DatesInSwissForm) {
    // A time with its offset comes back as day.month.year hours:minutes, dropping seconds and
    // fractions; a bare date keeps no time, and a string that is no date is returned unchanged.
    EXPECT_EQ(hostapp::SwissDateTime("2026-12-13T08:05:30.250+01:00"), "13.12.2026 08:05");
    EXPECT_EQ(hostapp::SwissDateTime("2026-01-02"), "02.01.2026");
    EXPECT_EQ(hostapp::SwissDateTime("not a date"), "not a date");
}

// The host's log lines as the practice's staff read them; a line the console has no words for stays as the
// host wrote it, and the parts of a joined line are worded each on its own.
TEST(WebConsoleText, LogLinesAreWordedInTheReadersLanguage) {
    // The cases show UTC times in log lines moved to Swiss local time, an hour later in winter and
    // two in summer, and host text such as a remote subject line kept as it came.
    const struct {
        const char* Logged;
        TLanguage Language;
        const char* Shown;
    } cases[] = {
        {"send: item 7 sent: ELA-1", TLanguage::German, "Versand: Dokument 7 versandt: ELA-1"},
        {"send: item 7 sent: no reference (delivery unknown)", TLanguage::French,
         "Envoi: Document 7 envoyé: dans la MediData Box, distribution inconnue"},
        {"poll: item 1: done; item 2: in progress", TLanguage::German,
         "Abfrage der Zustellung: Dokument 1: erledigt; Dokument 2: in Bearbeitung"},
        {"retrieve: item 4: Rechnungsantwort R-Nr. 4711 from 7601000000019; item 5: Réponse from "
         "7601000000002",
         TLanguage::Italian,
         "Ricezione: Documento 4: Rechnungsantwort R-Nr. 4711 da 7601000000019; Documento 5: Réponse da "
         "7601000000002"},
        {"web console: anna from 192.168.1.20: item 17 marked as dealt with", TLanguage::German,
         "Konsole, anna (192.168.1.20): Dokument 17 ist als erledigt vermerkt."},
        {"web console: anna from 192.168.1.20: logged in as staff", TLanguage::French,
         "Console, anna (192.168.1.20): connecté (staff)"},
        {"It is no invoice file: the outbox takes files whose name ends in .xml (in any letter case); this "
         "one is "
         "a regular file of another name. It was not read or sent.",
         TLanguage::German,
         "Keine Rechnungsdatei: Der Ausgangsordner übernimmt nur Dateien, deren Name auf .xml endet. Die "
         "Datei "
         "wurde weder gelesen noch versandt."},
        {"The same invoice (the same bytes) was already sent as item 12 on 2026-07-01T07:05:00.000+00:00 "
         "(from "
         "/srv/outbox/R-1.xml); the same invoice is not sent twice.",
         TLanguage::French,
         "La même facture a déjà été envoyée comme document 12 le 01.07.2026 09:05; elle n'est pas envoyée "
         "deux "
         "fois."},
        {"send: item 9 is tried again at 2026-12-14T09:00:00.000+00:00 (try 2 of 5)", TLanguage::German,
         "Versand: Dokument 9 wird am 14.12.2026 10:00 erneut versucht (Versuch 2 von 5)"},
        {"Downloading ela/notifications count 2 from MediDataBox", TLanguage::German,
         "2 Meldungen werden heruntergeladen"},
        {"something the console has no words for; from somewhere", TLanguage::German,
         "something the console has no words for; from somewhere"},
    };
    // Each row is worded on its own, so one failing row names its input line.
    for (const auto& row : cases) {
        EXPECT_EQ(hostapp::WordedLogLine(row.Logged, row.Language), row.Shown) << row.Logged;
    }
}

TEST(WebConsoleForm, UrlEncodedFieldsAreDecoded) {
    // Decoding shown: '+' becomes a space, "%2B" a plus and "%26" an ampersand, so "a+b%2Bc%26d"
    // gives "a b+c&d". A field with "=" and nothing after it, and a bare name with no "=", both
    // map to an empty value.
    const auto fields = hostapp::FormFields("password=a+b%2Bc%26d&csrf_token=0f&empty=&bare");
    EXPECT_EQ(fields.at("password"), "a b+c&d");
    EXPECT_EQ(fields.at("csrf_token"), "0f");
    EXPECT_EQ(fields.at("empty"), "");
    EXPECT_EQ(fields.at("bare"), "");
}

TEST(WebConsoleForm, MultipartFieldsKeepTheFilesBytes) {
    // A file whose bytes hold CR LF, a NUL and text that looks like a delimiter without being one.
    const std::string file("\x30\x82\r\n\0--XYZnot\r\n--XY", 17);
    // The boundary comes from the Content-Type given to MultipartFields, and the file part carries
    // its own content type, which the check ignores.
    const std::string body =
        "--XYZ\r\nContent-Disposition: form-data; name=\"csrf_token\"\r\n\r\nabc\r\n"
        "--XYZ\r\nContent-Disposition: form-data; name=\"certificate\"; filename=\"a.pfx\"\r\n"
        "Content-Type: application/x-pkcs12\r\n\r\n" +
        file + "\r\n--XYZ--\r\n";
    const auto fields = hostapp::MultipartFields("multipart/form-data; boundary=XYZ", body);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("csrf_token"), "abc");
    // The file comes back byte for byte, so the NUL and the text like "--XYZnot" inside it were
    // not taken as the end of the part.
    EXPECT_EQ(fields->at("certificate"), file);

    // Cutting 12 bytes removes the closing delimiter, its line ends and the file's last byte; a
    // body with no proper end is refused as a whole.
    EXPECT_FALSE(
        hostapp::MultipartFields("multipart/form-data; boundary=XYZ", body.substr(0, body.size() - 12)));
    // Only a multipart content type with a boundary is read as multipart.
    EXPECT_FALSE(hostapp::MultipartFields("application/x-www-form-urlencoded", body));
}

// A hostile body whose parts have empty heads once made each part copy the rest of the body: 2 MB took half a
// minute of CPU. Read now in one pass, bounded in parts, it is refused in a moment.
TEST(WebConsoleForm, AMultipartBodyIsReadInOnePassAndBoundedInParts) {
    const std::string hostile = console_test::HostileMultipartBody();
    // CPU time of this thread only is measured around the call.
    const double before = console_test::ThreadCpuSeconds();
    EXPECT_FALSE(hostapp::MultipartFields("multipart/form-data; boundary=a", hostile));
    const double seconds = console_test::ThreadCpuSeconds() - before;
    // Thread CPU time, which a busy machine does not stretch: one pass over 2 MB takes about a millisecond in
    // the sanitised build, a pass per part took half a minute. The figure itself goes to the test's output.
    EXPECT_LT(seconds, 0.1);
    std::cout << "2 MB hostile multipart body refused after " << seconds * 1000 << " ms of CPU" << std::endl;

    // Builds one well-formed text part with the "XYZ" boundary.
    const auto part = [](const std::string& name, const std::string& value) {
        return "--XYZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    std::string many;
    // Seventeen small parts, each valid on its own, are refused only for their number.
    for (int i = 0; i < 17; ++i) {
        many += part("field" + std::to_string(i), "v");
    }
    EXPECT_FALSE(hostapp::MultipartFields("multipart/form-data; boundary=XYZ", many + "--XYZ--\r\n"))
        << "more parts than any form of the console has";
    // Two parts with empty values are accepted, so empty values alone are no cause for refusal.
    const auto empty = hostapp::MultipartFields(
        "multipart/form-data; boundary=XYZ", part("csrf_token", "") + part("password", "") + "--XYZ--\r\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->at("csrf_token"), "");
    // Here the first part's head reaches the next delimiter before its blank line, so the part has
    // no body and the whole request is refused.
    EXPECT_FALSE(hostapp::MultipartFields("multipart/form-data; boundary=XYZ",
                                          "--XYZ\r\nname=\"a\"\r\n--XYZ\r\n\r\nb\r\n--XYZ--\r\n"))
        << "a part whose head runs into the next delimiter";
}

TEST(WebConsoleForm, CookieValueByName) {
    // The value is found by the cookie's exact name among "; "-separated pairs.
    EXPECT_EQ(hostapp::CookieValue("a=1; medidata_session=abc; medidata_language=fr", "medidata_session"),
              "abc");
    // A cookie whose name merely ends in the wanted name does not count; with no match the result
    // is empty.
    EXPECT_EQ(hostapp::CookieValue("xmedidata_session=evil", "medidata_session"), "");
}

TEST(WebConsolePassword, OnlyThePasswordTheHashWasMadeFromMatches) {
    // The hash string starts with the scheme and its parameters, then the salt, and does not hold
    // the password.
    const std::string hash = hostapp::HashWebPassword("richtig-langes-passwort");
    EXPECT_EQ(hash.rfind("scrypt$131072$8$1$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("richtig"), std::string::npos);
    EXPECT_TRUE(hostapp::WebPasswordMatches(hash, "richtig-langes-passwort"));
    EXPECT_FALSE(hostapp::WebPasswordMatches(hash, "richtig-langes-passworT"));
    // Two hashes of one password differ, since each draws its own salt.
    EXPECT_NE(hostapp::HashWebPassword("richtig-langes-passwort"), hash) << "a fresh salt each time";

    std::string otherSalt = hash;
    const std::size_t saltStart = std::string("scrypt$131072$8$1$").size();
    // Changing one character of the salt makes the same password fail, so the salt is read from
    // the string and used in checking.
    otherSalt[saltStart] = otherSalt[saltStart] == '0' ? '1' : '0';
    EXPECT_FALSE(hostapp::WebPasswordMatches(otherSalt, "richtig-langes-passwort"));
    // A string that is not in hash form matches nothing, even the same text.
    EXPECT_FALSE(hostapp::WebPasswordMatches("plain text", "plain text"));
    // A password that is too short is refused with an exception, not hashed.
    EXPECT_THROW(hostapp::HashWebPassword("short"), std::exception);
}

} // namespace
