#pragma once

#include "WebPolicy.hpp"
#include "WebServer.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hostapp {

struct TWebCall;

// Who may ask for a route.
enum class TAccess {
    // Anyone, logged in or not: the login itself and what a browser fetches on its own.
    Anyone,
    // A person logged in; a visitor without a login is sent to it (GET) or refused (403).
    LoggedIn,
};

// How a route's handler uses the console's one database connection, which serves one request at a time.
enum class TDatabaseUse {
    // Not at all: it asks the module, the sessions or the request alone.
    None,
    // Throughout: the connection is held for the whole answer.
    Held,
    // For short reads of its own, so that the slow rest (the printer, the password hash) holds up no page.
    Brief,
};

using TRouteHandler = TWebResponse (*)(TWebCall& call);

// One thing the console answers: a method and a path, who may ask, what the answer needs and what a browser
// may do with it. The navigation shows the routes that name a label, in the table's order.
struct TRoute {
    std::string_view Method;
    // Segments of the path; "{id}" stands for an item's id, a positive number.
    std::string_view Pattern;
    TRouteHandler Handler;
    TAccess Access;
    TDatabaseUse Database;
    TPagePolicy Policy;
    // The label key of its entry in the navigation; empty: not in the navigation.
    std::string_view Navigation;
};

// The console's routes, one row each; the table is in WebRouteTable.cpp.
std::span<const TRoute> ConsoleRoutes();

// What the routes make of a request's method and path.
struct TRouteMatch {
    // The route of that method and path; nothing when none has both.
    const TRoute* Route = nullptr;
    // The id its path names, for a pattern with "{id}".
    std::int64_t Id = 0;
    // The methods of the routes of that path, whatever the request's method: a request whose method is not
    // among them while they are not empty is answered 405.
    std::vector<std::string_view> Methods;
};

// Empty segments do not count: "/outgoing/" is "/outgoing".
TRouteMatch MatchRoute(std::span<const TRoute> routes, std::string_view method, std::string_view path);

} // namespace hostapp
