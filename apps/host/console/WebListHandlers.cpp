#include "BoxNotifications.hpp"
#include "WebAudit.hpp"
#include "WebCall.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "host/core/Numbers.hpp"
#include "host/service/OutboxRefusals.hpp"

#include <charconv>
#include <optional>

namespace hostapp {

TWebResponse Overview(TWebCall& call) {
    return Page(OverviewPage(call.Context, call.Database(), call.Console.Options));
}

TWebResponse OutgoingList(TWebCall& call) {
    return Page(OutgoingPage(call.Context, call.Database(), call.Query["filter"], call.Query["q"]));
}

TWebResponse IncomingList(TWebCall& call) {
    return Page(IncomingPage(call.Context, call.Database(), call.Query["q"]));
}

TWebResponse OutboxList(TWebCall& call) {
    return Page(OutboxPage(call.Context, call.Database()));
}

// The form names the last refusal the person saw: those that came after it stay to be seen.
TWebResponse AcknowledgeRefusals(TWebCall& call) {
    const std::string& text = call.Form["last"];
    const std::optional<std::int64_t> last = host::TryStrToInt64(text);
    if (!last) {
        return PlainText(400, "Bad request");
    }
    host::TOutboxRefusals(call.Database().Host().GetDatabase()).AcknowledgeUpTo(*last);
    Audit(call, "refused outbox files acknowledged up to number " + text);
    return Redirect("/outbox");
}

// As with refused files: the notifications up to the last one the person saw are dealt with.
TWebResponse AcknowledgeNotifications(TWebCall& call) {
    const std::string& text = call.Form["last"];
    const std::optional<std::int64_t> last = host::TryStrToInt64(text);
    if (!last) {
        return PlainText(400, "Bad request");
    }
    AcknowledgeBoxNotifications(call.Database().Host().GetDatabase(), *last);
    Audit(call, "notifications of the MediData Box acknowledged up to log line " + text);
    return Redirect("/");
}

// A page of the log is a number; anything else is a bad request, not the first page.
TWebResponse EventLog(TWebCall& call) {
    const std::string& page = call.Query["page"];
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(page.data(), page.data() + page.size(), number);
    if (!page.empty() && (error != std::errc() || end != page.data() + page.size())) {
        return PlainText(400, "Bad request");
    }
    return Page(LogPage(call.Context, call.Database(), call.Query, number));
}

} // namespace hostapp
