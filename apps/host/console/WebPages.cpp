#include "WebPages.hpp"

#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "StatusReport.hpp"
#include "host/core/Clock.hpp"
#include "host/items/ItemStore.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/log/EventLogger.hpp"
#include "host/service/OutboxRefusals.hpp"

#include <algorithm>
#include <sstream>

namespace hostapp {

namespace {

// The overview's glimpse of the log; the log page has the rest.
constexpr std::int64_t LastOperationsShown = 5;

std::string Id(std::int64_t id) {
    return std::to_string(id);
}

std::string StateWords(const TPageContext& context, int state) {
    return Label(context.Language, "state " + std::to_string(state));
}

std::string ItemDate(const host::TCommItemData& item) {
    return item.Date ? SwissDateTime(*item.Date) : std::string();
}

std::string SeverityClass(TSeverity severity) {
    constexpr const char* Classes[] = {"ok", "warning", "critical", "unknown"};
    return Classes[severity];
}

std::string LanguageSwitch(const TPageContext& context) {
    std::string options;
    constexpr std::pair<const char*, const char*> Languages[] = {
        {"de", "Deutsch"}, {"fr", "Français"}, {"it", "Italiano"}, {"en", "English"}};
    for (const auto& [tag, name] : Languages) {
        const bool chosen = std::string(LanguageTag(context.Language)).rfind(tag, 0) == 0;
        options += std::string("<option value=\"") + tag + '"' + (chosen ? " selected" : "") + '>' + name +
                   "</option>";
    }
    return PostForm(context, "/language",
                    "<label>" + Html(Label(context.Language, "language")) +
                        " <select name=\"language\" id=\"language\">" + options + "</select></label>",
                    "OK", "small");
}

std::string ItemLink(const std::string& folder, std::int64_t id, const std::string& text) {
    return "<a href=\"/" + folder + "/" + Id(id) + "\">" + Html(text) + "</a>";
}

std::string ResponseText(const host::TCommItemData& item) {
    if (item.Attachements.Count() == 0) {
        return {};
    }
    return host::StringOf(item.Attachements.Item(0).GetData().Bytes());
}

bool IsToday(const host::TCommItemData& item) {
    return item.SendTime &&
           SwissDateTime(*item.SendTime).substr(0, 10) == SwissDateTime(host::Now()).substr(0, 10);
}

bool MatchesFilter(const host::TCommItemData& item, const std::string& filter) {
    if (filter == "doubt") {
        return ShownSendState(item) == host::cisInDoubt;
    }
    if (filter == "unknown") {
        return item.DeliveryState == host::cisUnknown;
    }
    if (filter == "failed") {
        return item.SendState == host::cisFailed || item.DeliveryState == host::cisFailed;
    }
    if (filter == "today") {
        return IsToday(item);
    }
    return true;
}

std::string SendStateOf(const host::TCommItemData& item) {
    return std::to_string(ShownSendState(item));
}

} // namespace

std::string PostForm(const TPageContext& context, const std::string& action, const std::string& fields,
                     const std::string& button, const std::string& buttonClass) {
    return "<form method=\"post\" action=\"" + Html(action) +
           "\"><input type=\"hidden\" name=\"csrf_token\" value=\"" + Html(context.CsrfToken) + "\">" +
           fields + "<button type=\"submit\"" +
           (buttonClass.empty() ? "" : " class=\"" + buttonClass + "\"") + ">" + Html(button) +
           "</button></form>";
}

std::string Layout(const TPageContext& context, const std::string& title, const std::string& body) {
    const TLanguage language = context.Language;
    std::string navigation;
    constexpr std::pair<const char*, const char*> Pages[] = {
        {"/", "overview"},     {"/outgoing", "outgoing"}, {"/incoming", "incoming"},
        {"/outbox", "outbox"}, {"/log", "log"},           {"/configuration", "configuration"}};
    for (const auto& [path, key] : Pages) {
        navigation += std::string("<a href=\"") + path + "\">" + Html(Label(language, key)) + "</a>";
    }
    return std::string("<!DOCTYPE html><html lang=\"") + LanguageTag(language) +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>MediData – " +
           Html(title) +
           "</title><link rel=\"stylesheet\" "
           "href=\"/style.css\"></head><body><header><strong>MediData</strong><nav>" +
           navigation + "</nav>" + LanguageSwitch(context) +
           PostForm(context, "/logout", "", Label(language, "logout"), "small") + "</header><main><h1>" +
           Html(title) + "</h1>" + body + "</main></body></html>";
}

std::string ResultPage(const TPageContext& context, const std::string& title,
                       const std::vector<std::string>& lines, const std::string& back, bool failed) {
    std::string body =
        std::string("<div class=\"result ") + (failed ? "critical" : "ok") + "\" id=\"result\">";
    for (const std::string& line : lines) {
        body += "<p>" + Html(line) + "</p>";
    }
    return Layout(context, title, body + "</div><p><a href=\"" + Html(back) + "\">←</a></p>");
}

std::string LoginPage(const TPageContext& context, const std::string& message) {
    const TLanguage language = context.Language;
    return std::string("<!DOCTYPE html><html lang=\"") + LanguageTag(language) +
           "\"><head><meta charset=\"utf-8\"><title>MediData – " + Html(Label(language, "login")) +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><main "
           "class=\"login\"><h1>MediData</h1>" +
           (message.empty() ? "" : "<p class=\"result critical\" id=\"message\">" + Html(message) + "</p>") +
           PostForm(context, "/login",
                    "<label>" + Html(Label(language, "password")) +
                        " <input type=\"password\" name=\"password\" id=\"password\" "
                        "autocomplete=\"current-password\" "
                        "autofocus></label>",
                    Label(language, "login")) +
           "</main></body></html>";
}

namespace {

std::string NeedsActionList(const TPageContext& context, THostSession& session, const TStatusReport& report) {
    const TLanguage language = context.Language;
    std::string list = "<h2>" + Html(Label(language, "needs action")) + "</h2><ul id=\"needs-action\">";
    const host::TItemStore store(session.Host().GetDatabase());
    for (const TActionLine& action : report.Actions) {
        const bool outgoing = store.DirectionOf(action.Id) == host::TItemDirection::Outgoing;
        list += "<li>" +
                ItemLink(outgoing ? "outgoing" : "incoming", action.Id,
                         Label(language, "item") + " " + Id(action.Id)) +
                ": " + Html(action.Text) + "</li>";
    }
    if (report.Actions.empty()) {
        list += "<li>" + Html(Label(language, "nothing needs action")) + "</li>";
    }
    return list + "</ul>";
}

// The service as `status` tells it, and the participant directory as the service last recorded it.
std::string ServiceTable(const TPageContext& context, const TStatusReport& report) {
    const TLanguage language = context.Language;
    const auto stored = [&](const char* name) {
        const auto found = report.State.find(name);
        return found == report.State.end() ? std::string() : found->second;
    };
    const auto moment = [&](const char* name) {
        const std::string text = stored(name);
        return text.empty() ? std::string("–") : SwissDateTime(text);
    };
    std::string table = "<h2>" + Html(Label(language, "service")) + "</h2><table>";
    const auto row = [&](const char* key, const std::string& text) {
        table += "<tr><th>" + Html(Label(language, key)) + "</th><td>" + Html(text) + "</td></tr>";
    };
    row("service", Label(language, report.Running ? "running" : "not running"));
    row("last operation", stored("last_operation") + " " + stored("last_outcome") + ", " +
                              moment("last_time") + ": " + stored("last_message"));
    row("last retrieval", moment("last_retrieval") + " " + stored("last_retrieval_outcome"));
    row("next retrieval", moment("next_retrieval"));
    row("queue", std::to_string(report.Queue.size()));
    row("refused files", std::to_string(report.Refusals.size()));
    row("directory", stored("directory"));
    return table + "</table>";
}

std::string LastOperations(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    std::string list = "<h2>" + Html(Label(language, "last operations")) + "</h2><ul id=\"last-operations\">";
    for (const host::TEventLogLine& line :
         host::ReadLatestEvents(*session.Host().GetDatabase(), LastOperationsShown)) {
        list += "<li>" + Html(SwissDateTime(line.LoggedAt)) + " " + Html(line.Text) + "</li>";
    }
    return list + "</ul><p><a href=\"/log\">" + Html(Label(language, "log")) + "</a></p>";
}

} // namespace

std::string OverviewPage(const TPageContext& context, THostSession& session, const THostOptions& options) {
    // The directory needs the module; the service records it in its state, which the report holds.
    const TStatusReport report = ReadReport(session, options, false, [] { return std::string(); });
    const auto [severity, summary] = Verdict(report);
    const std::string status = "<p class=\"status " + SeverityClass(severity) + "\" id=\"status\">" +
                               SeverityNames[severity] + ": " + Html(summary) + "</p>";
    return Layout(context, Label(context.Language, "overview"),
                  status + NeedsActionList(context, session, report) + ServiceTable(context, report) +
                      LastOperations(context, session));
}

std::string OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter) {
    const TLanguage language = context.Language;
    std::string body = "<p class=\"filters\">";
    constexpr std::pair<const char*, const char*> Filters[] = {{"", "all"},
                                                               {"doubt", "in doubt"},
                                                               {"unknown", "unknown"},
                                                               {"failed", "failed"},
                                                               {"today", "sent today"}};
    for (const auto& [name, key] : Filters) {
        body += std::string("<a href=\"/outgoing") + (*name ? std::string("?filter=") + name : "") + "\"" +
                (filter == name ? " class=\"chosen\"" : "") + ">" + Html(Label(language, key)) + "</a> ";
    }
    body += "</p><table id=\"items\"><tr><th>" + Html(Label(language, "item")) + "</th><th>" +
            Html(Label(language, "date")) + "</th><th>" + Html(Label(language, "subject")) + "</th><th>" +
            Html(Label(language, "sent")) + "</th><th>" + Html(Label(language, "delivery")) + "</th></tr>";
    host::TItemStore store(session.Host().GetDatabase());
    auto ids = store.Ids(host::TItemDirection::Outgoing);
    std::reverse(ids.begin(), ids.end());
    for (const std::int64_t id : ids) {
        const host::TStoredItem stored = store.Load(id);
        if (!MatchesFilter(*stored.Item, filter)) {
            continue;
        }
        body += "<tr><td>" + ItemLink("outgoing", id, Id(id)) + "</td><td>" + Html(ItemDate(*stored.Item)) +
                "</td><td>" + Html(stored.Item->Subject) + "</td><td>" +
                Html(Label(language, "state " + SendStateOf(*stored.Item))) + "</td><td>" +
                Html(StateWords(context, stored.Item->DeliveryState)) + "</td></tr>";
    }
    return Layout(context, Label(language, "outgoing"), body + "</table>");
}

namespace {

std::string AttachmentTable(const TPageContext& context, const host::TCommItemData& item) {
    const TLanguage language = context.Language;
    std::string table =
        "<h2>" + Html(Label(language, "attachments")) + "</h2><table id=\"attachments\"><tr><th>" +
        Html(Label(language, "file")) + "</th><th>" + Html(Label(language, "reference")) + "</th><th>" +
        Html(Label(language, "sent")) + "</th><th>" + Html(Label(language, "delivery")) + "</th></tr>";
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        table += "<tr><td>" + Html(attachment.FileName()) + "</td><td>" +
                 Html(attachment.ExternalIdentifier) + "</td><td>" +
                 Html(StateWords(context, attachment.SendState)) + "</td><td>" +
                 Html(StateWords(context, attachment.DeliveryState)) + "</td></tr>";
    }
    return table + "</table>";
}

// The actions `status` advises for the item, as buttons. Sending again what may be at the Box first asks on
// a page of its own, which says what it risks.
std::string OutgoingActions(const TPageContext& context, std::int64_t id, const host::TCommItemData& item) {
    const TLanguage language = context.Language;
    const std::string base = "/outgoing/" + Id(id);
    const auto found = [](const char* value) {
        return std::string("<input type=\"hidden\" name=\"found\" value=\"") + value + "\">";
    };
    std::string actions = "<div class=\"actions\">";
    const bool inDoubt = ShownSendState(item) == host::cisInDoubt;
    if (inDoubt || item.DeliveryState == host::cisUnknown) {
        actions += PostForm(context, base + "/settle", found("arrived"), Label(language, "arrived"));
    }
    if (inDoubt) {
        actions += PostForm(context, base + "/settle", found("not-arrived"), Label(language, "not arrived"));
        actions += "<a class=\"button danger\" href=\"" + base + "/send-again\">" +
                   Html(Label(language, "send again")) + "</a>";
    }
    if (item.SendState == host::cisFailed) {
        actions += PostForm(context, base + "/retry", "", Label(language, "retry"));
    }
    return actions + PostForm(context, base + "/done", "", Label(language, "done")) + "</div>";
}

// The event log's lines about the item: those naming "item ID", not "item ID0".
std::string ItemHistory(const TPageContext& context, THostSession& session, std::int64_t id) {
    const std::string mention = "item " + Id(id);
    std::string history = "<h2>" + Html(Label(context.Language, "history")) + "</h2><ul id=\"history\">";
    for (const host::TEventLogLine& line : host::ReadEventLog(*session.Host().GetDatabase())) {
        const auto at = line.Text.find(mention);
        const auto after = at + mention.size();
        if (at != std::string::npos &&
            (after == line.Text.size() || !std::isdigit(static_cast<unsigned char>(line.Text[after])))) {
            history += "<li>" + Html(SwissDateTime(line.LoggedAt)) + " " + Html(line.Text) + "</li>";
        }
    }
    return history + "</ul>";
}

} // namespace

std::string OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    const host::TCommItemData& item = *stored.Item;
    const std::string states = "<table><tr><th>" + Html(Label(language, "subject")) + "</th><td>" +
                               Html(item.Subject) + "</td></tr><tr><th>" + Html(Label(language, "sent")) +
                               "</th><td id=\"send-state\">" +
                               Html(Label(language, "state " + SendStateOf(item))) + "</td></tr><tr><th>" +
                               Html(Label(language, "delivery")) + "</th><td id=\"delivery-state\">" +
                               Html(StateWords(context, item.DeliveryState)) + "</td></tr></table>";
    return Layout(context, Label(language, "item") + " " + Id(id),
                  states + AttachmentTable(context, item) + OutgoingActions(context, id, item) +
                      ItemHistory(context, session, id));
}

std::string SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    host::TItemStore store(session.Host().GetDatabase());
    const host::TStoredItem stored = store.Load(id);
    std::string body =
        "<p class=\"result warning\" id=\"risk\">" + Html(Label(language, "send again risk")) + "</p>";
    body += PostForm(context, "/outgoing/" + Id(id) + "/send-again",
                     "<input type=\"hidden\" name=\"confirm\" value=\"yes\">",
                     Label(language, "confirm send again"), "danger");
    body += "<p><a href=\"/outgoing/" + Id(id) + "\">←</a></p>";
    return Layout(context, Label(language, "send again") + ": " + stored.Item->Subject, body);
}

std::string IncomingPage(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    host::TItemStore store(session.Host().GetDatabase());
    const auto unhandled = store.UnhandledIds(host::TItemDirection::Incoming);
    auto ids = store.Ids(host::TItemDirection::Incoming);
    std::reverse(ids.begin(), ids.end());
    struct TRow {
        std::int64_t Id;
        std::string Decision;
        bool NeedsAction;
        host::TStoredItem Stored;
    };
    std::vector<TRow> rows;
    for (const std::int64_t id : ids) {
        host::TStoredItem stored = store.Load(id);
        const std::string decision = ResponseDecision(ResponseText(*stored.Item));
        const bool open = std::find(unhandled.begin(), unhandled.end(), id) != unhandled.end();
        rows.push_back(
            {id, decision, open && (decision == "rejected" || decision == "pending"), std::move(stored)});
    }
    std::stable_partition(rows.begin(), rows.end(), [](const TRow& row) { return row.NeedsAction; });
    std::string body = "<table id=\"items\"><tr><th>" + Html(Label(language, "item")) + "</th><th>" +
                       Html(Label(language, "date")) + "</th><th>" + Html(Label(language, "subject")) +
                       "</th><th>" + Html(Label(language, "sender")) + "</th><th>" +
                       Html(Label(language, "decision")) + "</th></tr>";
    for (const TRow& row : rows) {
        body += std::string("<tr") + (row.NeedsAction ? " class=\"needs-action\"" : "") + "><td>" +
                ItemLink("incoming", row.Id, Id(row.Id)) + "</td><td>" + Html(ItemDate(*row.Stored.Item)) +
                "</td><td>" + Html(row.Stored.Item->Subject) + "</td><td>" +
                Html(row.Stored.Item->SenderAddress) + "</td><td>" + Html(row.Decision) +
                (row.NeedsAction ? " – " + Html(Label(language, "needs action")) : "") + "</td></tr>";
    }
    return Layout(context, Label(language, "incoming"), body + "</table>");
}

std::string IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    host::TItemStore store(session.Host().GetDatabase());
    const host::TStoredItem stored = store.Load(id);
    const std::string base = "/incoming/" + Id(id);
    std::string body = "<table><tr><th>" + Html(Label(language, "subject")) + "</th><td>" +
                       Html(stored.Item->Subject) + "</td></tr><tr><th>" + Html(Label(language, "sender")) +
                       "</th><td>" + Html(stored.Item->SenderAddress) + "</td></tr><tr><th>" +
                       Html(Label(language, "decision")) + "</th><td id=\"decision\">" +
                       Html(ResponseDecision(ResponseText(*stored.Item))) +
                       "</td></tr></table><div class=\"actions\"><a class=\"button\" href=\"" + base +
                       "/xml\">" + Html(Label(language, "download xml")) + "</a><a class=\"button\" href=\"" +
                       base + "/pdf\">" + Html(Label(language, "download pdf")) + "</a>" +
                       PostForm(context, base + "/done", "", Label(language, "done")) + "</div>";
    body += "<iframe id=\"response\" sandbox title=\"" + Html(Label(language, "response")) + "\" src=\"" +
            base + "/response\"></iframe>";
    return Layout(context, Label(language, "response") + " " + Id(id), body);
}

std::string OutboxPage(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    const auto refusals = host::TOutboxRefusals(session.Host().GetDatabase()).Unacknowledged();
    if (refusals.empty()) {
        return Layout(context, Label(language, "outbox"),
                      "<p>" + Html(Label(language, "no refused files")) + "</p>");
    }
    std::string body = "<table id=\"refusals\"><tr><th>" + Html(Label(language, "date")) + "</th><th>" +
                       Html(Label(language, "file")) + "</th><th>" + Html(Label(language, "reason")) +
                       "</th></tr>";
    for (const host::TOutboxRefusal& refusal : refusals) {
        body += "<tr><td>" + Html(SwissDateTime(refusal.RefusedAt)) + "</td><td>" + Html(refusal.FileName) +
                "</td><td>" + Html(refusal.Reason) + "</td></tr>";
    }
    body += "</table>" +
            PostForm(context, "/outbox/acknowledge",
                     "<input type=\"hidden\" name=\"last\" value=\"" + Id(refusals.back().Id) + "\">",
                     Label(language, "acknowledge"));
    return Layout(context, Label(language, "outbox"), body);
}

std::string LogPage(const TPageContext& context, THostSession& session,
                    const std::map<std::string, std::string>& query) {
    constexpr std::size_t PageSize = 50;
    const TLanguage language = context.Language;
    const auto field = [&](const char* name) {
        const auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    };
    const std::string level = field("level");
    const std::string since = field("since");
    std::size_t page = 0;
    try {
        page = field("page").empty() ? 0 : std::stoul(field("page"));
    } catch (const std::exception&) {
    }
    std::vector<host::TEventLogLine> lines;
    for (const host::TEventLogLine& line : host::ReadEventLog(*session.Host().GetDatabase())) {
        const bool shown = level == "error"     ? line.Kind == host::elkError
                           : level == "warning" ? line.Kind != host::elkInformation
                                                : true;
        if (shown && (since.empty() || line.LoggedAt >= since)) {
            lines.push_back(line);
        }
    }
    std::reverse(lines.begin(), lines.end());
    std::string levels;
    for (const char* name : {"info", "warning", "error"}) {
        levels += std::string("<option value=\"") + name + '"' + (level == name ? " selected" : "") + ">" +
                  Html(Label(language, name)) + "</option>";
    }
    std::string body = "<form method=\"get\" action=\"/log\"><label>" + Html(Label(language, "level")) +
                       " <select name=\"level\">" + levels + "</select></label> <label>" +
                       Html(Label(language, "since")) + " <input type=\"date\" name=\"since\" value=\"" +
                       Html(since) + "\"></label> <button type=\"submit\">" + Html(Label(language, "show")) +
                       "</button></form><table id=\"log\">";
    for (std::size_t i = page * PageSize; i < std::min(lines.size(), (page + 1) * PageSize); ++i) {
        body += "<tr class=\"" + std::string(host::EventKindName(lines[i].Kind)) + "\"><td>" +
                Html(SwissDateTime(lines[i].LoggedAt)) + "</td><td>" +
                Html(Label(language, host::EventKindName(lines[i].Kind))) + "</td><td>" +
                Html(lines[i].Text) + "</td></tr>";
    }
    body += "</table>";
    if ((page + 1) * PageSize < lines.size()) {
        body += "<p><a href=\"/log?level=" + Html(level) + "&amp;since=" + Html(since) +
                "&amp;page=" + std::to_string(page + 1) + "\">" + Html(Label(language, "older")) + "</a></p>";
    }
    return Layout(context, Label(language, "log"), body);
}

const std::string& StyleSheet() {
    static const std::string Sheet =
        R"(body{font-family:system-ui,sans-serif;margin:0;color:#222;background:#fafafa}
header{display:flex;gap:1em;align-items:center;flex-wrap:wrap;padding:.5em 1em;background:#234;color:#fff}
header a{color:#fff;margin-right:1em}header form{display:inline;margin:0}
main{padding:1em 2em;max-width:70em}table{border-collapse:collapse;margin:.5em 0}
th,td{border-bottom:1px solid #ddd;padding:.3em .6em;text-align:left;vertical-align:top}
.status,.result{padding:.6em 1em;border-radius:4px;font-weight:bold}
.ok{background:#d8f0d8}.warning{background:#fff0c0}.critical{background:#f8d0d0}.unknown{background:#e0e0e0}
.actions{display:flex;gap:.5em;flex-wrap:wrap;margin:1em 0}.actions form{margin:0}
button,.button{padding:.4em .9em;border:1px solid #345;border-radius:4px;background:#fff;color:#234;text-decoration:none;cursor:pointer}
.danger{border-color:#a00;color:#a00}.small{padding:.1em .5em}
tr.needs-action td{background:#fff0c0}.filters a.chosen{font-weight:bold}
iframe{width:100%;height:40em;border:1px solid #ccc;background:#fff}
fieldset{margin:1em 0;border:1px solid #ccc}fieldset form{display:flex;gap:.5em;align-items:center;margin:.3em 0}
fieldset label{min-width:16em}fieldset label code{display:block;font-size:.75em;color:#666}
.login{max-width:24em;margin:4em auto}
)";
    return Sheet;
}

} // namespace hostapp
