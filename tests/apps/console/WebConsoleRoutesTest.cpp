#include "PolicyHeaders.hpp"
#include "TestSupport.hpp"
#include "WebConsole.hpp"
#include "WebPassword.hpp"
#include "WebRouting.hpp"
#include "host/items/ItemStore.hpp"

#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <regex>
#include <set>

// Every route of the console's table, driven through the console's handler as the web server calls it: the
// login it asks for, the form token, the methods, and the headers of every answer. The test walks the real
// table, so that a new route is covered as soon as it has its row.
namespace {

using hostapp::TPagePolicy;
using hostapp::TRoute;
using hostapp::TWebResponse;

constexpr const char* Password = "richtig-langes-passwort";
// What the style sheet made of a Box document, as the service stores it in the incoming item.
constexpr const char* BoxDocument =
    "<html><body><p id=\"box-document\">Rechnungsantwort 4711</p></body></html>";

std::string HeaderValue(const TWebResponse& response, const std::string& name) {
    const auto headers = console_test::HeaderMap(response.Headers);
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string Describe(std::string_view method, const std::string& path, const TWebResponse& response) {
    return std::string(method) + " " + path + " answered " + std::to_string(response.Status);
}

// A browser of its own: it keeps the console's session cookie and nothing else.
class TVisitor {
public:
    explicit TVisitor(hostapp::TWebConsole& console) : FConsole(console) {}

    TWebResponse Send(std::string_view method, const std::string& path, const std::string& form = {}) {
        hostapp::TWebRequest request;
        request.Method = std::string(method);
        request.Target = path;
        request.Cookie = FCookie;
        request.AcceptLanguage = "de-CH";
        request.ContentType = "application/x-www-form-urlencoded";
        request.Body = form;
        TWebResponse response = FConsole.Handle(request);
        const std::string cookie = HeaderValue(response, "set-cookie");
        if (cookie.starts_with("medidata_session=")) {
            FCookie = cookie.substr(0, cookie.find(';'));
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

    void LogIn() {
        const std::string token = Token();
        const TWebResponse answer =
            Send("POST", "/login", std::string("password=") + Password + "&csrf_token=" + token);
        ASSERT_EQ(answer.Status, 303u) << answer.Body;
    }

    bool LoggedIn() { return Send("GET", "/").Status == 200; }

private:
    hostapp::TWebConsole& FConsole;
    std::string FCookie;
};

// One host database with a password for the console, an outgoing and an incoming item, and the console on it
// as `medidata-host run --web` makes it.
class WebConsoleRoutes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Scratch = std::make_unique<host::test::TTempDir>();
        Options.DatabasePath = Scratch->File("host.db");
        Module = std::make_unique<hostapp::THostSession>(Options, std::cerr);
        hostapp::StoreWebPassword(*Module->Host().GetDataStore(), hostapp::HashWebPassword(Password));
        host::TItemStore items(Module->Host().GetDatabase());
        host::TCommItemData invoice;
        invoice.Subject = "Rechnung 4711";
        OutgoingId = items.Add(invoice, host::TItemDirection::Outgoing);
        host::TCommItemData response;
        response.Subject = "Rechnungsantwort R-Nr. 4711";
        response.Body = BoxDocument;
        IncomingId = items.Add(response, host::TItemDirection::Incoming);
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

    inline static std::unique_ptr<host::test::TTempDir> Scratch;
    inline static hostapp::THostOptions Options;
    inline static std::unique_ptr<hostapp::THostSession> Module;
    inline static std::unique_ptr<hostapp::TWebConsole> Console;
    inline static std::int64_t OutgoingId = 0;
    inline static std::int64_t IncomingId = 0;
};

TEST_F(WebConsoleRoutes, AVisitorWithoutALoginIsSentToItOrRefused) {
    // All a browser may fetch before its login: the login form, the style sheet and the icon it asks for on
    // its own. A route left out here is expected behind the login.
    const std::set<std::string_view> open = {"/login", "/style.css", "/favicon.ico"};
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        const std::string path = PathOf(route);
        TVisitor visitor(*Console);
        const TWebResponse response = visitor.Send(route.Method, path);
        const std::string answer = Describe(route.Method, path, response);
        if (route.Method == "POST") {
            // No session, so no token: even the login's form is refused.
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
}

TEST_F(WebConsoleRoutes, EveryFormNeedsItsSessionsToken) {
    TVisitor person(*Console);
    person.LogIn();
    const std::string othersToken = TVisitor(*Console).Token();
    for (const TRoute& route : hostapp::ConsoleRoutes()) {
        if (route.Method != "POST") {
            continue;
        }
        const std::string path = PathOf(route);
        for (const std::string& form : {std::string(), "csrf_token=" + othersToken}) {
            const TWebResponse refused = person.Send("POST", path, form);
            const std::string answer = Describe("POST", path, refused) + " to the form \"" + form + "\"";
            EXPECT_EQ(refused.Status, 403u) << answer;
            ExpectHeaders(refused, TPagePolicy::Console, answer);
        }
        ASSERT_TRUE(person.LoggedIn()) << "a refused form must leave the session alone: " << path;
        const TWebResponse passed = person.Send("POST", path, "csrf_token=" + person.Token("/"));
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

TEST_F(WebConsoleRoutes, EveryPageOpensForAPersonLoggedInUnderItsPolicy) {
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
// route that answered (the console's own when none did).
TEST_F(WebConsoleRoutes, APathThatNamesNothingIsBehindTheLoginAndThenNotFound) {
    TVisitor person(*Console);
    person.LogIn();
    const std::string outgoing = std::to_string(OutgoingId);
    const struct {
        bool LoggedIn;
        std::string Target;
        unsigned Status;
        TPagePolicy Policy;
    } cases[] = {
        {false, "/nowhere", 303, TPagePolicy::Console},
        {false, "/outgoing/abc", 303, TPagePolicy::Console},
        {true, "/nowhere", 404, TPagePolicy::Console},
        {true, "/outgoing/abc", 404, TPagePolicy::Console},
        {true, "/outgoing/0", 404, TPagePolicy::Console},
        {true, "/outgoing/999999", 404, TPagePolicy::Console},
        // An outgoing item has no page under /incoming.
        {true, "/incoming/" + outgoing, 404, TPagePolicy::Console},
        {true, "/incoming/" + outgoing + "/pdf", 404, TPagePolicy::Console},
        {true, "/incoming/" + outgoing + "/response", 404, TPagePolicy::Response},
        {true, "http://elsewhere/", 400, TPagePolicy::Console},
    };
    for (const auto& c : cases) {
        TVisitor visitor(*Console);
        const TWebResponse response = (c.LoggedIn ? person : visitor).Send("GET", c.Target);
        const std::string answer = Describe("GET", c.Target, response);
        EXPECT_EQ(response.Status, c.Status) << answer;
        EXPECT_EQ(response.Body.find("box-document"), std::string::npos) << answer;
        ExpectHeaders(response, c.Policy, answer);
    }
}

} // namespace
