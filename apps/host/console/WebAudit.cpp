/*
 * Writes the console's audit lines to the host's event log through the console's database session,
 * each as "web console: <who> from <address>: <what>", naming the client address or "an unknown
 * address" when the request has none.
 */
#include "WebAudit.hpp"

#include "WebCall.hpp"

namespace hostapp {

namespace {

void Write(TWebCall& call, const std::string& who, const std::string& what, int kind) {
    const std::string address =
        call.Request.ClientAddress.empty() ? "an unknown address" : call.Request.ClientAddress;
    call.Console.Database->Host().GetEventLogger()->Log(
        "web console: " + who + " from " + address + ": " + what, kind, false, false);
}

} // namespace

void Audit(TWebCall& call, const std::string& what, int kind) {
    // A request with no session, such as one refused before login, is written as coming from "a
    // visitor".
    Write(call, call.Session ? call.Session->User.Name : std::string("a visitor"), what, kind);
}

void AuditLogin(TWebCall& call, const std::string& user, const std::string& what, int kind) {
    // A name that IsWebUserName rejects is replaced by a fixed phrase, so form text never reaches
    // the log.
    Write(call, IsWebUserName(user) ? user : std::string("a name that is no user's"), what, kind);
}

} // namespace hostapp
