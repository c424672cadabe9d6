/*
 * Names, reads and sets the console's cookies so that each console's cookies stay apart from
 * another console's on the same host.
 */
#include "WebCookies.hpp"

#include "WebForm.hpp"

namespace hostapp {

std::string CookieName(std::string_view base, const TWebRequest& request) {
    // The "__Host-" prefix is kept by browsers only with Secure, Path=/ and no Domain, which
    // SetConsoleCookie supplies over TLS.
    if (request.Secure) {
        return "__Host-" + std::string(base);
    }
    return std::string(base) + "_" + std::to_string(request.LocalPort);
}

std::string ConsoleCookie(std::string_view base, const TWebRequest& request) {
    return CookieValue(request.Cookie, CookieName(base, request));
}

std::string SetConsoleCookie(std::string_view base, const std::string& value, const TWebRequest& request,
                             std::optional<long long> maxAge) {
    // For example, maxAge 0 adds "; Max-Age=0", and with no maxAge the cookie lasts for the
    // browser session.
    return CookieName(base, request) + '=' + value + "; Path=/; HttpOnly; SameSite=Strict" +
           (maxAge ? "; Max-Age=" + std::to_string(*maxAge) : std::string()) +
           (request.Secure ? "; Secure" : "");
}

} // namespace hostapp
