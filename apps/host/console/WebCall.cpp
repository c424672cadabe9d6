#include "WebCall.hpp"

#include "host/core/PrintableText.hpp"
#include "host/log/EventLogger.hpp"

#include <stdexcept>

namespace hostapp {

namespace {

// The console's own session only reads and writes the database: the MediPort simulator, like the module, is
// loaded once for the process, by the session the console is given.
THostOptions DatabaseOnly(THostOptions options) {
    options.MediPortSimulator = false;
    return options;
}

} // namespace

TConsoleState::TConsoleState(const THostOptions& options, THostSession& module, TWallClock clock)
    : Options(options), Module(module),
      Database(std::make_unique<THostSession>(DatabaseOnly(options), std::cerr)),
      Sessions(Database->Host().GetDatabase(), std::move(clock)) {}

THostSession& TWebCall::Database() {
    RequireUse(TDatabaseUse::Held);
    return *Console.Database;
}

void TWebCall::RequireUse(TDatabaseUse use) const {
    if (Route.Database != use) {
        throw std::logic_error("The route " + std::string(Route.Pattern) +
                               " uses the console's database in a way its row does not say");
    }
}

TWebResponse Page(const THtml& page, unsigned status) {
    TWebResponse response;
    response.Status = status;
    response.Body = page.Markup();
    return response;
}

TWebResponse Redirect(const std::string& location) {
    TWebResponse response;
    response.Status = 303;
    response.Headers.emplace_back("Location", location);
    return response;
}

TWebResponse NotFound(TWebCall& call) {
    if (call.Request.Method != "GET") {
        return PlainText(404, "Not found");
    }
    return Page(ResultPage(call.Context, Label(call.Context.Language, "not found"), {}, "/", true), 404);
}

TWebResponse Refused(TWebCall& call, const std::string& why, std::string_view back, unsigned status) {
    return Page(ResultPage(call.Context, Label(call.Context.Language, "refused"), {why}, back, true), status);
}

TWebResponse Failed(TWebCall& call, const std::string& what, unsigned status) {
    call.Console.Database->ConsoleLogger().Log("web console: " + call.Request.Method + " " +
                                                   host::PrintableText(call.Request.Target) +
                                                   " failed: " + host::PrintableText(what),
                                               host::elkError, false, false);
    const TLanguage language = call.Context.Language;
    return Page(
        ResultPage(call.Context, Label(language, "refused"), {Label(language, "console failed")}, "/", true),
        status);
}

} // namespace hostapp
