#pragma once

#include "HostSession.hpp"
#include "WebServer.hpp"

#include <memory>

namespace hostapp {

struct TConsoleState;

// The practice's window on the host: the pages and actions of the web console, behind a login. It reads and
// writes the host database through a connection of its own; what needs the module (the settings, the
// certificate, the connection check) it asks of the process's one data module, which the service's session
// loaded, in this process: nothing of the practice's configuration ever goes on a command line or into a
// file.
//
// What it answers is its route table (WebRouteTable.cpp). A route that asks for a login answers a visitor
// without one with the login page (GET) or 403; every form carries the session's CSRF token and is refused
// (403) without it; a method no route of the path has is answered 405; every answer carries the headers of
// its route's policy, and of the console's own pages when no route made it.
class TWebConsole {
public:
    // `module` is the session whose data module the whole process uses; it must have loaded it before the
    // console's threads start, and outlive the console.
    TWebConsole(const THostOptions& options, THostSession& module);
    ~TWebConsole();

    // Answers one request; called on the web server's threads, several at once.
    TWebResponse Handle(const TWebRequest& request);

private:
    std::unique_ptr<TConsoleState> FState;
};

} // namespace hostapp
