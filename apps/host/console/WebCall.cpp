#include "WebCall.hpp"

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

TConsoleState::TConsoleState(const THostOptions& options, THostSession& module)
    : Options(options), Module(module),
      Database(std::make_unique<THostSession>(DatabaseOnly(options), std::cerr)) {}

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

} // namespace hostapp
