#pragma once

#include "WebServer.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// The console's cookies are its own, also beside another console on the same server. Over TLS their names
// start with "__Host-" (the browser keeps them only as Secure cookies of this host, for every path); over
// plain HTTP the name carries the console's port ("medidata_session_8080"), since browsers send a plain
// HTTP cookie to every port of a host: two consoles then never take each other's cookie for their own.
std::string CookieName(std::string_view base, const TWebRequest& request);

// The value of the request's console cookie of that name; empty when it has none.
std::string ConsoleCookie(std::string_view base, const TWebRequest& request);

// A Set-Cookie value for the console cookie: HttpOnly, SameSite=Strict, for every path, Secure over TLS; for
// the browser's session unless `maxAge` says how long it keeps it (zero: drop it now).
std::string SetConsoleCookie(std::string_view base, const std::string& value, const TWebRequest& request,
                             std::optional<long long> maxAge = std::nullopt);

inline constexpr std::string_view SessionCookie = "medidata_session";
inline constexpr std::string_view LoginCookie = "medidata_login";
inline constexpr std::string_view LanguageCookie = "medidata_language";

} // namespace hostapp
