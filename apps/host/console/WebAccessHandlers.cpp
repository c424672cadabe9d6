#include "WebAudit.hpp"
#include "WebCall.hpp"
#include "WebCookies.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "WebPassword.hpp"
#include "host/util/Digest.hpp"

#include <algorithm>

namespace hostapp {

namespace {

constexpr std::size_t LoginNonceBytes = 16;

bool IsLoginNonce(const std::string& text) {
    return text.size() == 2 * LoginNonceBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The login form, with its signed token. The browser keeps the random value the token is bound to in a
// cookie of its own; the server keeps nothing.
TWebResponse LoginPageAnswer(TWebCall& call, unsigned status, const std::string& message) {
    TWebResponse response;
    std::string nonce = ConsoleCookie(LoginCookie, call.Request);
    if (!IsLoginNonce(nonce)) {
        nonce = host::RandomHex(LoginNonceBytes);
        response.Headers.emplace_back("Set-Cookie", SetConsoleCookie(LoginCookie, nonce, call.Request));
    }
    call.Context.CsrfToken = call.Console.LoginForms.Token(nonce, TLoginForms::TClock::now());
    response.Status = status;
    response.Body = LoginPage(call.Context, message).Markup();
    return response;
}

// What a name that is no user's is checked against, so that a wrong name costs the same time as a wrong
// password and the answer's time does not tell which names exist.
const std::string& UnknownUsersHash() {
    static const std::string Hash = HashWebPassword(RandomToken());
    return Hash;
}

// The user the form names; a form without a name (the login of a console with one password, as before there
// were users) means the administrator.
std::string UserOfForm(TWebCall& call) {
    const std::string& user = call.Form["user"];
    return user.empty() ? std::string(AdminUserName) : user;
}

// A new session for the user who just logged in, under a new id: an id someone planted before cannot ride on
// the login.
TWebResponse LoggedIn(TWebCall& call, const std::string& user) {
    call.Console.Sessions.End(call.SessionId);
    TWebResponse response = Redirect("/");
    response.Headers.emplace_back(
        "Set-Cookie", SetConsoleCookie(SessionCookie, call.Console.Sessions.Start(user), call.Request));
    response.Headers.emplace_back("Set-Cookie", SetConsoleCookie(LoginCookie, "", call.Request, 0));
    return response;
}

} // namespace

TWebResponse LoginForm(TWebCall& call) {
    return LoginPageAnswer(call, 200, {});
}

TWebResponse Login(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    TConsoleState& console = call.Console;
    const std::string user = UserOfForm(call);
    const std::string& address = call.Request.ClientAddress;
    const std::lock_guard login(console.LoginLock);
    const auto now = TLoginThrottle::TClock::now();
    if (console.Throttle.Wait(address, user, now) > TLoginThrottle::TClock::duration::zero()) {
        return LoginPageAnswer(call, 429, Label(language, "too many tries"));
    }
    const auto [stored, anyone] = call.Briefly([&](THostSession& database) {
        TWebUsers users(*database.Host().GetDatabase());
        return std::make_pair(users.Find(user), !users.List().empty());
    });
    if (!anyone) {
        return LoginPageAnswer(call, 403, Label(language, "no users"));
    }
    const bool matches =
        WebPasswordMatches(stored ? stored->PasswordHash : UnknownUsersHash(), call.Form["password"]);
    if (!stored || !matches) {
        console.Throttle.Failed(address, user, now);
        AuditLogin(call, user, "login refused: wrong user name or password", host::elkWarning);
        return LoginPageAnswer(call, 401, Label(language, "wrong password"));
    }
    console.Throttle.Succeeded(address, user);
    AuditLogin(call, stored->User.Name, "logged in as " + std::string(WebRoleName(stored->User.Role)),
               host::elkInformation);
    return LoggedIn(call, stored->User.Name);
}

TWebResponse Logout(TWebCall& call) {
    call.Console.Sessions.End(call.SessionId);
    Audit(call, "logged out");
    TWebResponse response = Redirect("/login");
    response.Headers.emplace_back("Set-Cookie", SetConsoleCookie(SessionCookie, "", call.Request, 0));
    return response;
}

TWebResponse ChooseLanguage(TWebCall& call) {
    const std::string tag = call.Form["language"];
    if (!LanguageNamed(tag)) {
        return PlainText(400, "Unknown language");
    }
    TWebResponse response = Redirect("/");
    response.Headers.emplace_back("Set-Cookie",
                                  SetConsoleCookie(LanguageCookie, tag, call.Request, 31536000));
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
    response.Status = 204;
    return response;
}

} // namespace hostapp
