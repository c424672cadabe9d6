#pragma once

#include "HostSession.hpp"
#include "WebLayout.hpp"
#include "WebRouting.hpp"
#include "WebServer.hpp"
#include "WebSessions.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

inline constexpr std::string_view SessionCookie = "medidata_session";
inline constexpr std::string_view LanguageCookie = "medidata_language";

// What the console keeps from one request to the next, for the handlers of its routes.
struct TConsoleState {
    // `module` is the session whose data module the whole process uses.
    TConsoleState(const THostOptions& options, THostSession& module);

    const THostOptions Options;
    // The settings, the certificate and the connection check go to the process's one data module.
    THostSession& Module;
    // The console's own database connection serves one request at a time; each route says how it uses it,
    // so that what goes to the module, the Box or the printer holds up no page.
    std::mutex DatabaseLock;
    const std::unique_ptr<THostSession> Database;
    TWebSessions Sessions;
    // Logins are checked one at a time, so that the count of wrong passwords misses none.
    std::mutex LoginLock;
    TLoginThrottle Throttle;
};

// One request on its way through the console: what was asked, by whom, and for which route.
struct TWebCall {
    TWebCall(const TWebRequest& request, TConsoleState& console, const TRoute& route, std::int64_t id)
        : Request(request), Console(console), Route(route), Id(id) {}

    const TWebRequest& Request;
    TConsoleState& Console;
    const TRoute& Route;
    // The item the path names, for a pattern with "{id}".
    std::int64_t Id;
    std::map<std::string, std::string> Query;
    std::map<std::string, std::string> Form;
    std::string SessionId;
    std::optional<TWebSession> Session;
    TPageContext Context;
    // Taken by the console before the handler of a route with TDatabaseUse::Held runs.
    std::unique_lock<std::mutex> Held;

    // The console's database, held for the whole call; only for a route with TDatabaseUse::Held.
    THostSession& Database();
    // Runs `read` on the console's database, held for just that long; only for a route with
    // TDatabaseUse::Brief.
    template <class TRead> auto Briefly(TRead&& read) {
        RequireUse(TDatabaseUse::Brief);
        const std::lock_guard guard(Console.DatabaseLock);
        return read(*Console.Database);
    }
    // A route that does not say how it uses the database is an error of the console, found by its first call.
    void RequireUse(TDatabaseUse use) const;
};

TWebResponse Page(const THtml& page, unsigned status = 200);
TWebResponse Redirect(const std::string& location);
// The console's page for a path that names nothing (GET), or a short refusal (any other method).
TWebResponse NotFound(TWebCall& call);
// A page saying that an action was refused and why, with a link back.
TWebResponse Refused(TWebCall& call, const std::string& why, std::string_view back, unsigned status);

} // namespace hostapp
