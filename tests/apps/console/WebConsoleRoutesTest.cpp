#include "AlertSettings.hpp"
#include "CertificateSummary.hpp"
#include "ClientCertificate.hpp"
#include "Markup.hpp"
#include "PolicyHeaders.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "ThreadCpu.hpp"
#include "WebConsole.hpp"
#include "WebPassword.hpp"
#include "WebRouting.hpp"
#include "WebUsers.hpp"
#include "host/items/ItemStore.hpp"
#include "host/log/DatabaseEventLogger.hpp"

#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>

// Every route of the console's table, driven through the console's handler as the web server calls it: the
// login and role it asks for, the form token, the methods, and the headers of every answer. The test walks
// the real table, so that a new route is covered as soon as it has its row.
namespace {

using hostapp::TAccess;
using hostapp::TPagePolicy;
using hostapp::TRoute;
using hostapp::TWebResponse;

constexpr const char* AdminPassword = "richtig-langes-passwort";
constexpr const char* StaffPassword = "anna-ihr-passwort";
constexpr unsigned short ConsolePort = 8080;
// What the style sheet made of a Box document, as the service stores it in the incoming item.
constexpr const char* BoxDocument =
    "<html><body><p id=\"box-document\">Rechnungsantwort 4711</p></body></html>";
// A document the style sheet could not render: the module stores the parser's words, which quote its bytes.
constexpr const char* UnrenderedDocument = "Die Rechnungsantwort kann nicht als Seite dargestellt "
                                           "werden.\r\nGrund: <script src=\"http://x/\"></script>";
// An outbox file named with markup became this invoice's attachment.
constexpr const char* MarkupFileName = "<img src=x onerror=alert(1)>.xml";

std::string HeaderValue(const TWebResponse& response, const std::string& name) {
    const auto headers = console_test::HeaderMap(response.Headers);
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string Describe(std::string_view method, const std::string& path, const TWebResponse& response) {
    return std::string(method) + " " + path + " answered " + std::to_string(response.Status);
}

// A browser of its own at a client address: it keeps the cookies the console sets (and drops those it
// clears), and sends them all, as a browser sends every cookie of the host to every port.
class TVisitor {
public:
    explicit TVisitor(hostapp::TWebConsole& console, std::string address = "127.0.0.1",
                      unsigned short port = ConsolePort)
        : FConsole(console), FAddress(std::move(address)), FPort(port) {}

    TWebResponse Send(std::string_view method, const std::string& path, const std::string& form = {},
                      const std::string& contentType = "application/x-www-form-urlencoded") {
        hostapp::TWebRequest request;
        request.Method = std::string(method);
        request.Target = path;
        request.Cookie = CookieHeader();
        request.AcceptLanguage = "de-CH";
        request.ContentType = contentType;
        request.Body = form;
        request.ClientAddress = FAddress;
        request.LocalPort = FPort;
        TWebResponse response = FConsole.Handle(request);
        for (const auto& [name, value] : response.Headers) {
            if (name == "Set-Cookie") {
                Keep(value);
            }
        }
        return response;
    }

    // The token of the forms on that page, as the browser would send it back.
    std::string Token(const std::string& path = "/login") {
        const TWebResponse page = Send("GET", path);
        std::smatch found;
        if (!std::regex_search(page.Body, found, std::regex("name=\"csrf_token\" value=\"([0-9a-f]+)\""))) {
            ADD_FAILURE() << "no form token on " << path;
            return {};
        }
        return found[1];
    }

    TWebResponse TryLogIn(const std::string& user, const std::string& password) {
        const std::string token = Token();
        return Send("POST", "/login", "user=" + user + "&password=" + password + "&csrf_token=" + token);
    }

    void LogIn(const std::string& user = "admin", const std::string& password = AdminPassword) {
        const TWebResponse answer = TryLogIn(user, password);
        ASSERT_EQ(answer.Status, 303u) << answer.Body;
    }

    bool LoggedIn() { return Send("GET", "/").Status == 200; }

    std::map<std::string, std::string> Cookies;

private:
    void Keep(const std::string& setCookie) {
        const std::string pair = setCookie.substr(0, setCookie.find(';'));
        const std::string name = pair.substr(0, pair.find('='));
        if (setCookie.find("Max-Age=0") != std::string::npos) {
            Cookies.erase(name);
        } else {
            Cookies[name] = pair.substr(name.size() + 1);
        }
    }

    std::string CookieHeader() const {
        std::string header;
        for (const auto& [name, value] : Cookies) {
            header += (header.empty() ? "" : "; ") + name + "=" + value;
        }
        return header;
    }

    hostapp::TWebConsole& FConsole;
    std::string FAddress;
    unsigned short FPort;
};

// One host database with an administrator and a staff user, an outgoing item and two incoming ones, and the
// console on it as `medidata-host run --web` makes it.
class WebConsoleRoutes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Scratch = std::make_unique<host::test::TTempDir>();
        Options.DatabasePath = Scratch->File("host.db");
        Module =
            std::make_unique<hostapp::THostSession>(Options, std::cerr, host::db::TOpenMode::CreateOrUpgrade);
        hostapp::TWebUsers users(*Module->Host().GetDatabase());
        users.Add({"admin", hostapp::TWebRole::Admin}, hostapp::HashWebPassword(AdminPassword));
        users.Add({"anna", hostapp::TWebRole::Staff}, hostapp::HashWebPassword(StaffPassword));
        host::TItemStore items(Module->Host().GetDatabase());
        host::TCommItemData invoice;
        invoice.Subject = "Rechnung 4711";
        invoice.Attachements.Add().SetFileName(MarkupFileName);
        OutgoingId = items.Add(invoice, host::TItemDirection::Outgoing);
        host::TCommItemData response;
        response.Subject = "Rechnungsantwort R-Nr. 4711";
        response.Body = BoxDocument;
        response.BodyFormat = host::cbfHTML;
        IncomingId = items.Add(response, host::TItemDirection::Incoming);
        host::TCommItemData unrendered;
        unrendered.Subject = "Rechnungsantwort R-Nr. 4712";
        unrendered.Body = UnrenderedDocument;
        UnrenderedId = items.Add(unrendered, host::TItemDirection::Incoming);
        UntouchedId = items.Add(invoice, host::TItemDirection::Outgoing);
        host::TCommItemData uploaded;
        uploaded.Subject = "Rechnung 4713";
        uploaded.Attachements.Add().SetFileName("4713.xml");
        uploaded.Attachements.Item(0).SendState = host::cisInDoubt;
        InDoubtId = items.Add(uploaded, host::TItemDirection::Outgoing);
        Console = std::make_unique<hostapp::TWebConsole>(Options, *Module);
    }

    static void TearDownTestSuite() {
        Console.reset();
        Module.reset();
        Scratch.reset();
    }

    // The route's path with the id of a stored item of the folder it names.
    static std::string PathOf(const TRoute& route) {
        std::string path(route.Pattern);
        const auto at = path.find("{id}");
        if (at == std::string::npos) {
            return path;
        }
        const bool outgoing = path.starts_with("/outgoing/");
        if (!outgoing && !path.starts_with("/incoming/")) {
            ADD_FAILURE() << route.Pattern << ": this test knows items under /outgoing and /incoming only";
        }
        return path.replace(at, 4, std::to_string(outgoing ? OutgoingId : IncomingId));
    }

    // The policy an answer must go out under, told by what it is: the Box's document is sandboxed, the style
    // sheet may be kept, everything else is one of the console's pages.
    static TPagePolicy PolicyBorne(const TWebResponse& response) {
        if (response.Body == BoxDocument) {
            return TPagePolicy::Response;
        }
        return response.ContentType.starts_with("text/css") ? TPagePolicy::StyleSheet : TPagePolicy::Console;
    }

    static void ExpectHeaders(const TWebResponse& response, TPagePolicy policy, const std::string& answer) {
        console_test::ExpectPolicyHeaders(console_test::HeaderMap(response.Headers), policy, answer);
    }

    // The event log's lines since `after`, newest last.
    static std::vector<std::string> LogLinesSince(std::int64_t after) {
        std::vector<std::string> lines;
        for (const auto& line : host::ReadEventLog(*Module->Host().GetDatabase(), after)) {
            lines.push_back(line.Text);
        }
        return lines;
    }

    static std::int64_t LastLogId() {
        const auto lines = host::ReadEventLog(*Module->Host().GetDatabase());
        return lines.empty() ? 0 : lines.back().Id;
    }

    inline static std::unique_ptr<host::test::TTempDir> Scratch;
    inline static hostapp::THostOptions Options;
    inline static std::unique_ptr<hostapp::THostSession> Module;
    inline static std::unique_ptr<hostapp::TWebConsole> Console;
    inline static std::int64_t OutgoingId = 0;
    inline static std::int64_t IncomingId = 0;
    inline static std::int64_t UnrenderedId = 0;
    // An outgoing item that only actions in the wrong folder are tried on.
    inline static std::int64_t UntouchedId = 0;
    // An outgoing item whose upload went out without an answer: the person settles it.
    inline static std::int64_t InDoubtId = 0;
};

TEST_F(WebConsoleRoutes, AVisitorWithoutALoginIsSentToItOrRefusedAndLeavesNoSession) {
    // All a browser may fetch before its login: the login form, the style sheet and the icon it asks for on
    // its own. A route left out here is expected behind the login.
    const std::set<std::string_view> open = {"/login", "/style.css", "/favicon.ico"};
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        const std::string path = PathOf(route);
        TVisitor visitor(*Console);
        const TWebResponse response = visitor.Send(route.Method, path);
        const std::string answer = Describe(route.Method, path, response);
        if (route.Method == "POST") {
            // No login, so no token: even the login's form is refused.
            EXPECT_EQ(response.Status, 403u) << answer;
            ExpectHeaders(response, TPagePolicy::Console, answer);
        } else if (open.contains(route.Pattern)) {
            EXPECT_EQ(response.Status / 100, 2u) << answer;
            ExpectHeaders(response, PolicyBorne(response), answer);
        } else {
            EXPECT_EQ(response.Status, 303u) << answer;
            EXPECT_EQ(HeaderValue(response, "location"), "/login") << answer;
            ExpectHeaders(response, TPagePolicy::Console, answer);
        }
    }
    // However many come without a login, the console keeps no row and no session for them.
    for (int i = 0; i < 50; ++i) {
        TVisitor(*Console, "127.0.0.2").Send("GET", "/login");
    }
    EXPECT_TRUE(Module->Host().GetDatabase()->Query("SELECT id_sha256 FROM host_web_sessions").empty());
}

TEST_F(WebConsoleRoutes, EveryFormNeedsItsToken) {
    TVisitor person(*Console);
    person.LogIn();
    TVisitor other(*Console);
    other.LogIn("anna", StaffPassword);
    const std::string othersTokens[] = {TVisitor(*Console).Token(), other.Token("/")};
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        if (route.Method != "POST") {
            continue;
        }
        const std::string path = PathOf(route);
        for (const std::string& form :
             {std::string(), "csrf_token=" + othersTokens[0], "csrf_token=" + othersTokens[1]}) {
            const TWebResponse refused = person.Send("POST", path, form);
            const std::string answer = Describe("POST", path, refused) + " to the form \"" + form + "\"";
            EXPECT_EQ(refused.Status, 403u) << answer;
            ExpectHeaders(refused, TPagePolicy::Console, answer);
        }
        ASSERT_TRUE(person.LoggedIn()) << "a refused form must leave the session alone: " << path;
        const std::string token = person.Token(route.Access == TAccess::Anyone ? "/login" : "/");
        const TWebResponse passed = person.Send("POST", path, "csrf_token=" + token);
        // Past the token, each action answers what it makes of an empty form, but never "forbidden" and
        // never a fault of the console.
        const std::string answer = Describe("POST", path, passed) + " to the form with its token";
        EXPECT_NE(passed.Status, 403u) << answer;
        EXPECT_LT(passed.Status, 500u) << answer << "\n" << passed.Body.substr(0, 400);
        ExpectHeaders(passed, PolicyBorne(passed), answer);
        if (!person.LoggedIn()) {
            person.LogIn();
        }
    }
}

TEST_F(WebConsoleRoutes, StaffDoTheDailyWorkAndAreRefusedTheConfiguration) {
    TVisitor staff(*Console);
    staff.LogIn("anna", StaffPassword);
    int adminRoutes = 0;
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        const std::string path = PathOf(route);
        const std::string token = staff.Token(route.Access == TAccess::Anyone ? "/login" : "/");
        const TWebResponse response =
            staff.Send(route.Method, path, route.Method == "POST" ? "csrf_token=" + token : std::string());
        const std::string answer = Describe(route.Method, path, response);
        if (route.Access == TAccess::Admin) {
            EXPECT_EQ(response.Status, 403u) << answer;
            ++adminRoutes;
        } else {
            EXPECT_NE(response.Status, 403u) << answer;
        }
        ExpectHeaders(response, PolicyBorne(response), answer);
        if (!staff.LoggedIn()) {
            staff.LogIn("anna", StaffPassword);
        }
    }
    EXPECT_EQ(adminRoutes, 6)
        << "the configuration page, the settings, the certificate, the connection check, "
           "the e-mail alerts and their test";
    const TWebResponse overview = staff.Send("GET", "/");
    EXPECT_EQ(overview.Body.find("href=\"/configuration\""), std::string::npos) << "not offered to staff";
    EXPECT_NE(overview.Body.find("<span id=\"user\">anna</span>"), std::string::npos);

    TVisitor admin(*Console);
    admin.LogIn();
    EXPECT_EQ(admin.Send("GET", "/configuration").Status, 200u);
    EXPECT_NE(admin.Send("GET", "/").Body.find("href=\"/configuration\""), std::string::npos);
}

// The stored certificate's holder, issuer and last day are on the configuration page whenever it is shown,
// not only right after an upload: its end is what a practice must see coming.
TEST_F(WebConsoleRoutes, TheConfigurationPageAlwaysShowsTheStoredCertificate) {
    TVisitor admin(*Console);
    admin.LogIn();
    const std::string before = admin.Send("GET", "/configuration").Body;
    EXPECT_NE(before.find("<p class=\"note\" id=\"stored-certificate\">"), std::string::npos)
        << "says that none is stored";

    const auto& pki = host::test::TTestPki::Shared();
    hostapp::TCertificateImport certificate;
    certificate.Pfx = pki.ClientPfxBytes;
    certificate.Password = pki.ClientPfxPassword;
    certificate.Source = "the test PKI";
    hostapp::ImportClientCertificate(*Module, certificate);
    const auto summary = hostapp::SummariseCertificate(pki.ClientPfxBytes, pki.ClientPfxPassword);
    ASSERT_TRUE(summary);
    const std::string page = admin.Send("GET", "/configuration").Body;
    Module->Host().GetDataStore()->Remove(hostapp::ClientCertificateGUID, "");
    for (const std::string& shown : {summary->Subject, summary->Issuer, summary->Expires}) {
        EXPECT_NE(page.find(hostapp::Html(shown).Markup()), std::string::npos) << shown;
    }
}

// The e-mail alerts are set on the configuration page as `alerts set` sets them: checked before anything is
// stored, the password written and never shown, an empty password field keeping the stored one.
TEST_F(WebConsoleRoutes, TheAlertsAreSetOnTheConfigurationPageAndTheirPasswordNeverShown) {
    TVisitor admin(*Console);
    admin.LogIn();
    const auto save = [&](const std::string& form) {
        return admin.Send("POST", "/configuration/alerts", form + "&csrf_token=" + admin.Token("/")).Status;
    };
    EXPECT_EQ(admin.Send("POST", "/configuration/alerts/test", "csrf_token=" + admin.Token("/")).Status, 409u)
        << "no test e-mail while alerts are off";
    EXPECT_EQ(save("smtp=http%3A%2F%2Fmail.example&from=praxis%40example.ch&to=a%40example.ch"), 422u);
    EXPECT_FALSE(hostapp::LoadAlertSettings(Module->Host()));
    EXPECT_EQ(save("smtp=smtps%3A%2F%2Fmail.example%3A465&from=praxis%40example.ch&to=a%40example.ch%2C+"
                   "b%40example.ch&user=praxis&password=mail-geheim-7"),
              200u);
    EXPECT_EQ(
        save("smtp=smtps%3A%2F%2Fmail.example%3A465&from=praxis%40example.ch&to=b%40example.ch&user=praxis&"
             "password=&language=fr"),
        200u);
    EXPECT_EQ(
        save("smtp=smtps%3A%2F%2Fmail.example%3A465&from=praxis%40example.ch&to=b%40example.ch&language=xx"),
        422u);
    const auto stored = hostapp::LoadAlertSettings(Module->Host());
    Module->Host().GetGlobalSettings()->DeleteKey(hostapp::AlertsSection, hostapp::AlertSmtpUrlKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->To, std::vector<std::string>{"b@example.ch"});
    EXPECT_EQ(stored->Password, "mail-geheim-7") << "kept by the empty field";
    EXPECT_EQ(stored->Language, "fr");
    const std::string page = admin.Send("GET", "/configuration").Body;
    EXPECT_EQ(page.find("mail-geheim-7"), std::string::npos);
    EXPECT_EQ(testing::PrintToString(LogLinesSince(0)).find("mail-geheim-7"), std::string::npos);
}

TEST_F(WebConsoleRoutes, ALoginNeedsTheUsersOwnPasswordAndAFormWithoutANameMeansTheAdministrator) {
    const struct {
        std::string Form;
        unsigned Status;
    } cases[] = {
        {"user=anna&password=" + std::string(StaffPassword), 303},
        {"user=admin&password=" + std::string(AdminPassword), 303},
        {"password=" + std::string(AdminPassword), 303},
        {"user=&password=" + std::string(AdminPassword), 303},
        {"user=anna&password=" + std::string(AdminPassword), 401},
        {"user=nobody&password=" + std::string(AdminPassword), 401},
        {"password=" + std::string(StaffPassword), 401},
    };
    for (const auto& c : cases) {
        TVisitor visitor(*Console, "10.1.2.3");
        const std::string token = visitor.Token();
        const TWebResponse answer = visitor.Send("POST", "/login", c.Form + "&csrf_token=" + token);
        EXPECT_EQ(answer.Status, c.Status) << c.Form;
        EXPECT_EQ(visitor.LoggedIn(), c.Status == 303) << c.Form;
    }
}

// The cookie is only what the browser holds: logging out ends the session in the database, so the same
// cookie sent again, from anywhere, finds no session.
TEST_F(WebConsoleRoutes, LoggingOutEndsTheSessionNotOnlyTheCookie) {
    TVisitor person(*Console);
    person.LogIn("anna", StaffPassword);
    const auto copied = person.Cookies;
    ASSERT_TRUE(copied.contains("medidata_session_8080"));
    const TWebResponse out = person.Send("POST", "/logout", "csrf_token=" + person.Token("/"));
    EXPECT_EQ(out.Status, 303u);
    EXPECT_FALSE(person.LoggedIn());

    TVisitor replay(*Console, "127.0.0.2");
    replay.Cookies = copied;
    const TWebResponse page = replay.Send("GET", "/outgoing");
    EXPECT_EQ(page.Status, 303u);
    EXPECT_EQ(HeaderValue(page, "location"), "/login");
}

TEST_F(WebConsoleRoutes, AConsolesCookieIsNotTakenByAConsoleOnAnotherPort) {
    TVisitor person(*Console);
    person.LogIn();
    TVisitor elsewhere(*Console, "127.0.0.1", ConsolePort + 1);
    elsewhere.Cookies = person.Cookies;
    EXPECT_EQ(elsewhere.Send("GET", "/").Status, 303u);
    elsewhere.Cookies["medidata_session_8081"] = person.Cookies["medidata_session_8080"];
    EXPECT_EQ(elsewhere.Send("GET", "/").Status, 200u)
        << "the same session under this console's name: the name alone told them apart";
}

TEST_F(WebConsoleRoutes, AMethodNoRouteOfThePathHasIsRefusedSayingWhichItHas) {
    const auto routes = hostapp::ConsoleRoutes();
    for (const TRoute& route : routes) {
        std::vector<std::string_view> offered;
        for (const TRoute& other : routes) {
            if (other.Pattern == route.Pattern) {
                offered.push_back(other.Method);
            }
        }
        const std::string path = PathOf(route);
        for (const std::string_view method : {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"}) {
            if (std::find(offered.begin(), offered.end(), method) != offered.end()) {
                continue;
            }
            const TWebResponse response = TVisitor(*Console).Send(method, path);
            const std::string answer = Describe(method, path, response);
            EXPECT_EQ(response.Status, 405u) << answer;
            const std::string allowed = HeaderValue(response, "allow");
            for (const std::string_view offer : offered) {
                EXPECT_NE(allowed.find(offer), std::string::npos) << answer << ": Allow: " << allowed;
            }
            ExpectHeaders(response, TPagePolicy::Console, answer);
        }
    }
}

TEST_F(WebConsoleRoutes, EveryPageOpensForAnAdministratorUnderItsPolicy) {
    TVisitor person(*Console);
    person.LogIn();
    int documents = 0;
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        if (route.Method != "GET") {
            continue;
        }
        const std::string path = PathOf(route);
        const TWebResponse response = person.Send("GET", path);
        const std::string answer = Describe("GET", path, response);
        EXPECT_EQ(response.Status / 100, 2u) << answer << "\n" << response.Body.substr(0, 400);
        ExpectHeaders(response, PolicyBorne(response), answer);
        documents += response.Body == BoxDocument ? 1 : 0;
    }
    EXPECT_EQ(documents, 1) << "one route serves the Box's document, and only under the sandbox";
}

// What the style sheet did not make is never served as markup: the frame gets it as plain text.
TEST_F(WebConsoleRoutes, ABodyTheStyleSheetDidNotMakeIsServedAsPlainText) {
    TVisitor person(*Console);
    person.LogIn();
    const TWebResponse rendered = person.Send("GET", "/incoming/" + std::to_string(IncomingId) + "/response");
    EXPECT_EQ(rendered.ContentType, "text/html; charset=utf-8");
    const TWebResponse plain = person.Send("GET", "/incoming/" + std::to_string(UnrenderedId) + "/response");
    EXPECT_EQ(plain.Status, 200u);
    EXPECT_EQ(plain.ContentType, "text/plain; charset=utf-8");
    EXPECT_EQ(plain.Body, UnrenderedDocument);
    ExpectHeaders(plain, TPagePolicy::Response, "the unrendered document");
}

TEST_F(WebConsoleRoutes, AnAttachmentsFileNameShowsAsText) {
    TVisitor person(*Console);
    person.LogIn("anna", StaffPassword);
    const TWebResponse page = person.Send("GET", "/outgoing/" + std::to_string(OutgoingId));
    ASSERT_EQ(page.Status, 200u);
    EXPECT_EQ(page.Body.find(MarkupFileName), std::string::npos);
    EXPECT_NE(page.Body.find("&lt;img src=x onerror=alert(1)&gt;.xml"), std::string::npos) << page.Body;
}

// The console's whole handling of the hostile body, from the session to the refusal of its missing token, on
// this thread's clock: a visitor without a login is refused before the body is looked at, an administrator
// after one pass over it.
TEST_F(WebConsoleRoutes, AHostileMultipartBodyCostsTheConsoleLittleCpu) {
    const std::string hostile = console_test::HostileMultipartBody();
    TVisitor admin(*Console);
    admin.LogIn();
    TVisitor anonymous(*Console, "127.0.0.2");
    for (auto [who, visitor] : {std::pair{"anonymous", &anonymous}, std::pair{"administrator", &admin}}) {
        const double before = console_test::ThreadCpuSeconds();
        const TWebResponse answer =
            visitor->Send("POST", "/configuration/certificate", hostile, "multipart/form-data; boundary=a");
        const double seconds = console_test::ThreadCpuSeconds() - before;
        EXPECT_EQ(answer.Status, 403u) << who;
        // The sanitised build takes a few milliseconds; a pass per part took half a minute.
        EXPECT_LT(seconds, 0.1) << who;
        std::cout << "2 MB hostile multipart body, " << who << ": " << answer.Status << " after "
                  << seconds * 1000 << " ms of the console's CPU" << std::endl;
    }
}

TEST_F(WebConsoleRoutes, TheNavigationOpensThePagesItNames) {
    TVisitor person(*Console);
    person.LogIn();
    const TWebResponse overview = person.Send("GET", "/");
    std::smatch navigation;
    ASSERT_TRUE(std::regex_search(overview.Body, navigation, std::regex("<nav>(.*?)</nav>")))
        << overview.Body;
    const std::string links = navigation[1];
    const std::regex link("<a href=\"([^\"]+)\">([^<]+)</a>");
    int opened = 0;
    for (auto at = std::sregex_iterator(links.begin(), links.end(), link); at != std::sregex_iterator();
         ++at) {
        const std::string path = (*at)[1];
        const TWebResponse page = person.Send("GET", path);
        EXPECT_EQ(page.Status, 200u) << path;
        EXPECT_NE(page.Body.find("<h1>" + (*at)[2].str() + "</h1>"), std::string::npos)
            << path << ": the page's title is the entry's label";
        ++opened;
    }
    EXPECT_GE(opened, 2) << links;
}

// A path that names nothing is behind the login like the pages, and then not found, under the policy of the
// route that answered (the console's own when none did). A number that is none is a bad request.
TEST_F(WebConsoleRoutes, APathThatNamesNothingIsBehindTheLoginAndThenNotFound) {
    TVisitor person(*Console);
    person.LogIn();
    const std::string outgoing = std::to_string(OutgoingId);
    const struct {
        bool LoggedIn;
        std::string Method;
        std::string Target;
        unsigned Status;
        TPagePolicy Policy;
    } cases[] = {
        {false, "GET", "/nowhere", 303, TPagePolicy::Console},
        {false, "GET", "/outgoing/abc", 303, TPagePolicy::Console},
        {true, "GET", "/nowhere", 404, TPagePolicy::Console},
        {true, "GET", "/outgoing/abc", 404, TPagePolicy::Console},
        {true, "GET", "/outgoing/0", 404, TPagePolicy::Console},
        {true, "GET", "/outgoing/999999", 404, TPagePolicy::Console},
        // An outgoing item has no page under /incoming, and no action there either.
        {true, "GET", "/incoming/" + outgoing, 404, TPagePolicy::Console},
        {true, "POST", "/incoming/" + outgoing + "/pdf", 404, TPagePolicy::Console},
        {true, "GET", "/incoming/" + outgoing + "/response", 404, TPagePolicy::Response},
        {true, "POST", "/incoming/" + std::to_string(UntouchedId) + "/done", 404, TPagePolicy::Console},
        {true, "POST", "/outgoing/" + std::to_string(IncomingId) + "/done", 404, TPagePolicy::Console},
        {true, "POST", "/outgoing/" + std::to_string(IncomingId) + "/retry", 404, TPagePolicy::Console},
        {true, "GET", "/log?page=x", 400, TPagePolicy::Console},
        {true, "GET", "/log?page=99999999999999999999999", 400, TPagePolicy::Console},
        {true, "POST", "/outbox/acknowledge", 400, TPagePolicy::Console},
        {true, "GET", "http://elsewhere/", 400, TPagePolicy::Console},
    };
    for (const auto& c : cases) {
        TVisitor visitor(*Console);
        TVisitor& who = c.LoggedIn ? person : visitor;
        const std::string form =
            c.Method == "POST" ? "last=stoll&csrf_token=" + person.Token("/") : std::string();
        const TWebResponse response = who.Send(c.Method, c.Target, form);
        const std::string answer = Describe(c.Method, c.Target, response);
        EXPECT_EQ(response.Status, c.Status) << answer;
        EXPECT_EQ(response.Body.find("box-document"), std::string::npos) << answer;
        ExpectHeaders(response, c.Policy, answer);
    }
    const auto unhandled =
        host::TItemStore(Module->Host().GetDatabase()).UnhandledIds(host::TItemDirection::Outgoing);
    EXPECT_NE(std::find(unhandled.begin(), unhandled.end(), UntouchedId), unhandled.end())
        << "done under /incoming left the outgoing item alone";
}

// Every login, refusal, logout and change is in the event log with its user and the client's address, and an
// item's page shows what was done to it in its history.
TEST_F(WebConsoleRoutes, EveryLoginAndChangeIsInTheAuditTrailWithItsUser) {
    const std::int64_t before = LastLogId();
    TVisitor attacker(*Console, "127.0.0.2");
    EXPECT_EQ(attacker.TryLogIn("admin", "geraten-1234").Status, 401u);
    EXPECT_EQ(attacker.TryLogIn("%3Cscript%3Ex", "geraten-1234").Status, 401u);
    TVisitor anna(*Console, "192.168.1.20");
    anna.LogIn("anna", StaffPassword);
    const std::string token = anna.Token("/");
    const std::string item = std::to_string(OutgoingId);
    const std::string inDoubt = std::to_string(InDoubtId);
    const std::string incoming = std::to_string(IncomingId);
    const struct {
        std::string Path;
        std::string Form;
        unsigned Status;
    } actions[] = {
        {"/outgoing/" + item + "/done", "", 200},
        {"/incoming/" + incoming + "/done", "", 200},
        {"/outgoing/" + inDoubt + "/settle", "found=not-arrived&confirm=yes", 200},
        {"/outgoing/" + inDoubt + "/send-again", "confirm=yes", 200},
        {"/outgoing/" + item + "/retry", "", 200},
        {"/outbox/acknowledge", "last=0", 303},
        {"/logout", "", 303},
    };
    for (const auto& action : actions) {
        const TWebResponse answer = anna.Send("POST", action.Path, action.Form + "&csrf_token=" + token);
        EXPECT_EQ(answer.Status, action.Status) << action.Path << "\n" << answer.Body.substr(0, 600);
    }
    TVisitor admin(*Console, "10.0.0.7");
    admin.LogIn();
    EXPECT_EQ(admin
                  .Send("POST", "/configuration/settings",
                        "group=1&SenderEan=7601000000100&csrf_token=" + admin.Token("/"))
                  .Status,
              422u)
        << "a value the module refuses is no change";
    EXPECT_EQ(admin
                  .Send("POST", "/configuration/settings",
                        "group=0&MediDataPassword=neues-geheimnis-1&csrf_token=" + admin.Token("/"))
                  .Status,
              200u);

    const std::string annas = "web console: anna from 192.168.1.20: ";
    const std::vector<std::string> expected = {
        "web console: admin from 127.0.0.2: login refused: wrong user name or password",
        "web console: a name that is no user's from 127.0.0.2: login refused: wrong user name or password",
        annas + "logged in as staff",
        annas + "item " + item + " marked as dealt with",
        annas + "item " + incoming + " marked as dealt with",
        annas + "item " + inDoubt + " settled: attachment 1",
        annas + "item " + inDoubt + " sent again: ",
        annas + "item " + item + " retried: queued",
        annas + "refused outbox files acknowledged up to number 0",
        annas + "logged out",
        "web console: admin from 10.0.0.7: logged in as admin",
        "web console: admin from 10.0.0.7: setting SenderEan refused: ",
        // A password is set, never written out.
        "web console: admin from 10.0.0.7: setting MediDataPassword=***",
    };
    const std::vector<std::string> lines = LogLinesSince(before);
    EXPECT_EQ(testing::PrintToString(lines).find("neues-geheimnis"), std::string::npos);
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i] << "\nexpected to start with\n"
                                                       << expected[i];
    }

    // The histories and the log word the trail in the reader's language (German here).
    const TWebResponse page = admin.Send("GET", "/outgoing/" + inDoubt);
    EXPECT_NE(page.Body.find("Konsole, anna (192.168.1.20): Dokument " + inDoubt +
                             " ist als nicht angekommen vermerkt."),
              std::string::npos)
        << "the item's history";
    EXPECT_NE(
        admin.Send("GET", "/incoming/" + incoming)
            .Body.find("Konsole, anna (192.168.1.20): Dokument " + incoming + " ist als erledigt vermerkt."),
        std::string::npos)
        << "a response's history";
    host::TDatabaseEventLogger(Module->Host().GetDatabase())
        .Log("send: Item " + item + " was not sent. Given up after 5 tries.", host::elkWarning, false, false);
    EXPECT_NE(admin.Send("GET", "/outgoing/" + item)
                  .Body.find("Versand: Dokument " + item + " wurde nicht versandt: Given up after 5 tries."),
              std::string::npos)
        << "a failure of the service in the item's history";
    const TWebResponse log = admin.Send("GET", "/log");
    EXPECT_NE(log.Body.find("Konsole, a name that is no user&#39;s (127.0.0.2): Anmeldung abgewiesen"),
              std::string::npos);
}

} // namespace
