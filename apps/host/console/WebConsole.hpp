#pragma once

#include "HostSession.hpp"
#include "WebServer.hpp"
#include "WebSessions.hpp"
#include "WebText.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

struct TPageContext;

// The practice's window on the host: the pages and actions of the web console, behind a login. It reads and
// writes the host database through a connection of its own; what needs the module (the settings, the
// certificate, the connection check) it asks of the process's one data module, which the service's session
// loaded, in this process: nothing of the practice's configuration ever goes on a command line or into a
// file.
//
// Every page but the login and the style sheet needs a logged-in session; every form carries the session's
// CSRF token and is refused (403) without it; every answer carries a Content-Security-Policy without script.
class TWebConsole {
public:
    // `module` is the session whose data module the whole process uses; it must have loaded it before the
    // console's threads start, and outlive the console.
    TWebConsole(const THostOptions& options, THostSession& module);
    ~TWebConsole();

    // Answers one request; called on the web server's threads, several at once.
    TWebResponse Handle(const TWebRequest& request);

private:
    struct TRequestState;

    TWebResponse Route(TRequestState& state);
    TWebResponse PostAction(TRequestState& state, const std::vector<std::string>& parts);
    TWebResponse GetPage(TRequestState& state, const std::vector<std::string>& parts);
    // An item's page, or one of its documents; nothing when the path names no such item.
    std::optional<TWebResponse> ItemPage(TRequestState& state, const std::vector<std::string>& parts);
    TWebResponse LoginPageAnswer(TRequestState& state, unsigned status, const std::string& message);
    TWebResponse Login(TRequestState& state);
    TWebResponse Logout(TRequestState& state);
    TWebResponse ChooseLanguage(TRequestState& state);
    TWebResponse ItemAction(TRequestState& state, const std::string& folder, std::int64_t id,
                            const std::string& action);
    TWebResponse SaveSetting(TRequestState& state);
    TWebResponse UploadCertificate(TRequestState& state);
    TWebResponse CheckConnection(TRequestState& state);
    TWebResponse ResponseDocument(std::int64_t id, bool asXml);
    TWebResponse ResponsePdf(TRequestState& state, std::int64_t id);

    THostOptions FOptions;
    THostSession& FModule;
    // The console's database connection serves one request at a time; what goes to the module, the Box or the
    // printer runs outside it, so that a slow one holds up no page.
    std::mutex FDatabaseLock;
    std::unique_ptr<THostSession> FSession;
    TWebSessions FSessions;
    // Logins are checked one at a time, so that the count of wrong passwords misses none.
    std::mutex FLoginLock;
    TLoginThrottle FThrottle;
};

} // namespace hostapp
