/*
 * Handles the web console's login, logout, language choice, style sheet and icon requests, each
 * taking a TWebCall and returning a TWebResponse. Login runs under the console's login lock. It
 * asks the throttle first, then reads the stored password hash through a brief database use. On a
 * match it ends the current session and sets a cookie for a new one. Answers that show the login
 * form start a session when the visitor has none, because the form's CSRF token is taken from that
 * session.
 */
#include "WebCall.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "WebPassword.hpp"

namespace hostapp {

namespace {

// HttpOnly and SameSite=Strict are always set. Secure is added only when the request is marked
// secure.
std::string SessionCookieValue(const std::string& id, bool secure) {
    return std::string(SessionCookie) + '=' + id + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

// The login form, with a session of its own for its token when the visitor has none yet.
TWebResponse LoginPageAnswer(TWebCall& call, unsigned status, const std::string& message) {
    TWebResponse response;
    // A visitor without a session gets one here, together with its cookie, so the form below has a
    // token to carry.
    if (!call.Session) {
        call.SessionId = call.Console.Sessions.Start();
        call.Session = call.Console.Sessions.Find(call.SessionId);
        response.Headers.emplace_back("Set-Cookie", SessionCookieValue(call.SessionId, call.Request.Secure));
    }
    // The page context receives the session's token, so the rendered form carries the same token.
    call.Context.CsrfToken = call.Session->CsrfToken;
    response.Status = status;
    response.Body = LoginPage(call.Context, message).Markup();
    return response;
}

} // namespace

TWebResponse LoginForm(TWebCall& call) {
    return LoginPageAnswer(call, 200, {});
}

TWebResponse Login(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    TConsoleState& console = call.Console;
    const std::lock_guard login(console.LoginLock);
    const auto now = std::chrono::steady_clock::now();
    // While the throttle asks for a wait, the answer is 429 without any password check, and the
    // failure count is not raised.
    if (console.Throttle.Wait(now) > std::chrono::steady_clock::duration::zero()) {
        return LoginPageAnswer(call, 429, Label(language, "too many tries"));
    }
    const auto stored = call.Briefly(
        [](THostSession& database) { return StoredWebPassword(*database.Host().GetDataStore()); });
    // With no stored hash at all, the answer is 403 before any comparison.
    if (!stored) {
        return LoginPageAnswer(call, 403, Label(language, "no password set"));
    }
    if (!WebPasswordMatches(*stored, call.Form["password"])) {
        // Only a wrong password counts against the throttle, and a match resets it below.
        console.Throttle.Failed(now);
        return LoginPageAnswer(call, 401, Label(language, "wrong password"));
    }
    console.Throttle.Succeeded();
    // A new id on login: an id someone planted before cannot ride on the person's login.
    console.Sessions.End(call.SessionId);
    TWebResponse response = Redirect("/");
    response.Headers.emplace_back("Set-Cookie",
                                  SessionCookieValue(console.Sessions.Start(true), call.Request.Secure));
    return response;
}

TWebResponse Logout(TWebCall& call) {
    call.Console.Sessions.End(call.SessionId);
    TWebResponse response = Redirect("/login");
    // An empty value with Max-Age=0 makes the browser drop the session cookie.
    response.Headers.emplace_back("Set-Cookie", std::string(SessionCookie) +
                                                    "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return response;
}

TWebResponse ChooseLanguage(TWebCall& call) {
    const std::string tag = call.Form["language"];
    // An unknown tag answers 400 and sets no cookie.
    if (!LanguageNamed(tag)) {
        return PlainText(400, "Unknown language");
    }
    TWebResponse response = Redirect("/");
    // Max-Age=31536000 seconds is 365 days.
    response.Headers.emplace_back("Set-Cookie", std::string(LanguageCookie) + '=' + tag +
                                                    "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000" +
                                                    (call.Request.Secure ? "; Secure" : ""));
    return response;
}

TWebResponse StyleSheetFile(TWebCall&) {
    TWebResponse response;
    response.ContentType = "text/css; charset=utf-8";
    response.Body = StyleSheet();
    return response;
}

TWebResponse NoIcon(TWebCall&) {
    TWebResponse response;
    // 204 with an empty body answers icon requests without serving an icon.
    response.Status = 204;
    return response;
}

} // namespace hostapp
