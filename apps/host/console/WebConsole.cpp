#include "WebConsole.hpp"

#include "WebCall.hpp"
#include "WebForm.hpp"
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

std::map<std::string, std::string> FormOf(const TWebRequest& request) {
    if (auto multipart = MultipartFields(request.ContentType, request.Body)) {
        return std::move(*multipart);
    }
    return FormFields(request.Body);
}

// The form token and the login the route asks for: a refusal, or nothing when the request may go on.
std::optional<TWebResponse> Gate(TWebCall& call) {
    const bool get = call.Request.Method == "GET";
    if (!get) {
        call.Form = FormOf(call.Request);
        // Every form carries its session's token: a page of another site cannot post in the person's name.
        if (!call.Session || call.Form["csrf_token"] != call.Session->CsrfToken) {
            return PlainText(403, Label(call.Context.Language, "forbidden"));
        }
    }
    if (call.Route.Access == TAccess::LoggedIn && !(call.Session && call.Session->LoggedIn)) {
        return get ? Redirect("/login") : PlainText(403, "Forbidden");
    }
    if (call.Session) {
        call.Context.CsrfToken = call.Session->CsrfToken;
    }
    return std::nullopt;
}

// The route's handler, with the console's database held throughout when its row says so.
TAnswer Run(TWebCall& call) {
    try {
        if (call.Route.Database == TDatabaseUse::Held) {
            call.Held = std::unique_lock(call.Console.DatabaseLock);
        }
        return {call.Route.Handler(call), call.Route.Policy};
    } catch (const std::exception& error) {
        return {Refused(call, error.what(), "/", 500)};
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
    const auto chosen = LanguageNamed(CookieValue(request.Cookie, std::string(LanguageCookie)));
    call.Context.Language = chosen.value_or(LanguageOf(request.AcceptLanguage));
    call.SessionId = CookieValue(request.Cookie, std::string(SessionCookie));
    call.Session = call.SessionId.empty() ? std::nullopt : console.Sessions.Find(call.SessionId);
    if (std::optional<TWebResponse> refusal = Gate(call)) {
        return {std::move(*refusal)};
    }
    return Run(call);
}

} // namespace

TWebConsole::TWebConsole(const THostOptions& options, THostSession& module)
    : FState(std::make_unique<TConsoleState>(options, module)) {}

TWebConsole::~TWebConsole() = default;

TWebResponse TWebConsole::Handle(const TWebRequest& request) {
    TAnswer answer = Answer(*FState, request);
    SetPolicyHeaders(answer.Response, answer.Policy);
    return std::move(answer.Response);
}

} // namespace hostapp
