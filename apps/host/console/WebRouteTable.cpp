#include "WebHandlers.hpp"
#include "WebRouting.hpp"

namespace hostapp {

namespace {

using enum TAccess;
using enum TDatabaseUse;
using enum TPagePolicy;

// Every route of the console: method, pattern, handler, who may ask, use of the database, page policy,
// label in the navigation. A new page is one row here and its handler; the navigation shows the rows that
// name a label, in this order.
constexpr TRoute Routes[] = {
    {"GET", "/", Overview, LoggedIn, Held, Console, "overview"},
    {"GET", "/outgoing", OutgoingList, LoggedIn, Held, Console, "outgoing"},
    {"GET", "/incoming", IncomingList, LoggedIn, Held, Console, "incoming"},
    {"GET", "/outbox", OutboxList, LoggedIn, Held, Console, "outbox"},
    {"GET", "/log", EventLog, LoggedIn, Held, Console, "log"},
    {"GET", "/configuration", Configuration, Admin, None, Console, "configuration"},

    {"GET", "/login", LoginForm, Anyone, None, Console, {}},
    // The login checks its password with the database free: the hash takes a fraction of a second.
    {"POST", "/login", Login, Anyone, Brief, Console, {}},
    {"POST", "/logout", Logout, LoggedIn, None, Console, {}},
    {"POST", "/language", ChooseLanguage, LoggedIn, None, Console, {}},
    {"GET", "/style.css", StyleSheetFile, Anyone, None, StyleSheet, {}},
    // Browsers ask for an icon on their own; a login redirect or a 404 would only fill their console.
    {"GET", "/favicon.ico", NoIcon, Anyone, None, Console, {}},

    {"POST", "/outbox/acknowledge", AcknowledgeRefusals, LoggedIn, Held, Console, {}},
    {"POST", "/notifications/acknowledge", AcknowledgeNotifications, LoggedIn, Held, Console, {}},
    {"POST", "/configuration/settings", SaveSettings, Admin, None, Console, {}},
    {"POST", "/configuration/certificate", UploadCertificate, Admin, None, Console, {}},
    {"POST", "/configuration/check", CheckConnection, Admin, None, Console, {}},
    {"POST", "/configuration/alerts", SaveAlerts, Admin, None, Console, {}},
    {"POST", "/configuration/alerts/test", TestAlerts, Admin, None, Console, {}},

    {"GET", "/outgoing/{id}", OutgoingItem, LoggedIn, Held, Console, {}},
    {"GET", "/outgoing/{id}/send-again", SendAgainQuestion, LoggedIn, Held, Console, {}},
    {"POST", "/outgoing/{id}/send-again", SendAgain, LoggedIn, Held, Console, {}},
    {"GET", "/outgoing/{id}/not-arrived", NotArrivedQuestion, LoggedIn, Held, Console, {}},
    {"GET", "/outgoing/{id}/done", DoneQuestion, LoggedIn, Held, Console, {}},
    {"POST", "/outgoing/{id}/settle", Settle, LoggedIn, Held, Console, {}},
    {"POST", "/outgoing/{id}/retry", Retry, LoggedIn, Held, Console, {}},
    {"POST", "/outgoing/{id}/done", MarkDone, LoggedIn, Held, Console, {}},
    {"GET", "/incoming/{id}", IncomingItem, LoggedIn, Held, Console, {}},
    {"GET", "/incoming/{id}/response", ResponseDocument, LoggedIn, Held, Response, {}},
    {"GET", "/incoming/{id}/xml", ResponseXml, LoggedIn, Held, Console, {}},
    // The printer is slow: the body is read briefly, the page printed with the database free. A form with its
    // token asks for it, so that no page of another site or port can set the printer going.
    {"POST", "/incoming/{id}/pdf", ResponsePdf, LoggedIn, Brief, Console, {}},
    {"POST", "/incoming/{id}/done", MarkDone, LoggedIn, Held, Console, {}},
};

} // namespace

std::span<const TRoute> ConsoleRoutes() {
    return Routes;
}

} // namespace hostapp
