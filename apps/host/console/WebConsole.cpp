#include "WebConsole.hpp"

#include "WebCall.hpp"
#include "WebCookies.hpp"
#include "WebForm.hpp"
#include "WebItemFacts.hpp"
#include "WebPolicy.hpp"
#include "WebRouting.hpp"

#include <boost/url.hpp>

namespace hostapp {

namespace {

// Where a path that no route has leads: behind the login like the pages, so that a visitor without one learns
// nothing of what there is.
constexpr TRoute NoRoute{"", "", NotFound, TAccess::LoggedIn, TDatabaseUse::None, TPagePolicy::Console, {}};

// An answer and the policy it goes out under: its route's when the route's handler made it, the console
// pages' when the console refused the request before.
struct TAnswer {
    TWebResponse Response;
    TPagePolicy Policy = TPagePolicy::Console;
};

TWebResponse MethodNotAllowed(const std::vector<std::string_view>& methods) {
    TWebResponse response = PlainText(405, "Method not allowed");
    std::string allowed;
    for (const std::string_view method : methods) {
        allowed += (allowed.empty() ? "" : ", ") + std::string(method);
    }
    response.Headers.emplace_back("Allow", allowed);
    return response;
}

// A multipart body that is no form of the console is an empty form, never read a second time as another kind.
std::map<std::string, std::string> FormOf(const TWebRequest& request) {
    if (request.ContentType.starts_with("multipart/form-data")) {
        return MultipartFields(request.ContentType, request.Body)
            .value_or(std::map<std::string, std::string>());
    }
    return FormFields(request.Body);
}

// Whether the form carries the token it must: the login form its signed one, bound to the browser's login
// cookie; every other form its session's.
bool CarriesItsToken(TWebCall& call) {
    const std::string& token = call.Form["csrf_token"];
    if (call.Route.Access == TAccess::Anyone) {
        return call.Console.LoginForms.Valid(token, ConsoleCookie(LoginCookie, call.Request),
                                             TLoginForms::TClock::now());
    }
    return call.Session && token == call.Session->CsrfToken;
}

// The login and role the route asks for, and the form's token: a refusal, or nothing when the request may go
// on. A request without a login for a route that asks for one is refused before its body is read.
std::optional<TWebResponse> Gate(TWebCall& call) {
    const bool get = call.Request.Method == "GET";
    if (call.Route.Access != TAccess::Anyone && !call.Session) {
        return get ? Redirect("/login") : PlainText(403, "Forbidden");
    }
    if (!get) {
        call.Form = FormOf(call.Request);
        // A page of another site cannot post in the person's name.
        if (!CarriesItsToken(call)) {
            return PlainText(403, Label(call.Context.Language, "forbidden"));
        }
    }
    if (call.Route.Access == TAccess::Admin && call.Session->User.Role != TWebRole::Admin) {
        return Refused(call, Label(call.Context.Language, "administrators only"), "/", 403);
    }
    return std::nullopt;
}

// The route's handler, with the console's database held throughout when its row says so.
TAnswer Run(TWebCall& call) {
    try {
        if (call.Route.Database == TDatabaseUse::Held) {
            call.Held = std::unique_lock(call.Console.DatabaseLock);
            if (call.Session && call.Request.Method == "GET") {
                call.Context.NeedsAction = NeedsActionCount(call.Console.Database->Host().GetDatabase());
            }
        }
        return {call.Route.Handler(call), call.Route.Policy};
    } catch (const std::exception& error) {
        return {Failed(call, error.what())};
    }
}

// Who the request's session cookie names, for the pages: their name, role and form token.
void Identify(TWebCall& call) {
    call.SessionId = ConsoleCookie(SessionCookie, call.Request);
    call.Session = call.Console.Sessions.Find(call.SessionId);
    if (call.Session) {
        call.Context.User = call.Session->User;
        call.Context.CsrfToken = call.Session->CsrfToken;
    }
}

TAnswer Answer(TConsoleState& console, const TWebRequest& request) {
    const auto target = boost::urls::parse_origin_form(request.Target);
    if (!target) {
        return {PlainText(400, "Bad request")};
    }
    const TRouteMatch match = MatchRoute(ConsoleRoutes(), request.Method, target->path());
    if (!match.Route && !match.Methods.empty()) {
        return {MethodNotAllowed(match.Methods)};
    }
    TWebCall call(request, console, match.Route ? *match.Route : NoRoute, match.Id);
    call.Query = FormFields(std::string(target->encoded_query()));
    const auto chosen = LanguageNamed(ConsoleCookie(LanguageCookie, request));
    call.Context.Language = chosen.value_or(LanguageOf(request.AcceptLanguage));
    try {
        Identify(call);
    } catch (const std::exception& error) {
        return {Failed(call, error.what(), 503)};
    }
    if (std::optional<TWebResponse> refusal = Gate(call)) {
        return {std::move(*refusal)};
    }
    return Run(call);
}

} // namespace

TWebConsole::TWebConsole(const THostOptions& options, THostSession& module, TWallClock clock)
    : FState(std::make_unique<TConsoleState>(options, module, std::move(clock))) {}

TWebConsole::~TWebConsole() = default;

TWebResponse TWebConsole::Handle(const TWebRequest& request) {
    TAnswer answer = Answer(*FState, request);
    SetPolicyHeaders(answer.Response, answer.Policy);
    return std::move(answer.Response);
}

} // namespace hostapp
