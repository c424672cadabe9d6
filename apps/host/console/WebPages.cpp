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

namespace hostapp {

namespace {

// The overview's glimpse of the log; the log page has the rest.
constexpr std::int64_t LastOperationsShown = 5;

THtml Id(std::int64_t id) {
    return Html(std::to_string(id));
}

THtml StateWords(const TPageContext& context, int state) {
    return HtmlLabel(context.Language, "state " + std::to_string(state));
}

THtml ItemDate(const host::TCommItemData& item) {
    return Html(item.Date ? SwissDateTime(*item.Date) : std::string());
}

THtml SeverityClass(TSeverity severity) {
    constexpr std::string_view Classes[] = {"ok", "warning", "critical", "unknown"};
    return Html(Classes[severity]);
}

THtml ItemLink(std::string_view folder, std::int64_t id, const THtml& text) {
    return "<a href=\"/"_html + Html(folder) + "/"_html + Id(id) + "\">"_html + text + "</a>"_html;
}

// A table row of cells, each already markup.
THtml Row(std::initializer_list<THtml> cells) {
    THtml row = "<tr>"_html;
    for (const THtml& cell : cells) {
        row += "<td>"_html + cell + "</td>"_html;
    }
    return row + "</tr>"_html;
}

// A table's head row of labels.
THtml HeadRow(TLanguage language, std::initializer_list<std::string_view> keys) {
    THtml row = "<tr>"_html;
    for (const std::string_view key : keys) {
        row += "<th>"_html + HtmlLabel(language, key) + "</th>"_html;
    }
    return row + "</tr>"_html;
}

THtml Heading(TLanguage language, std::string_view key) {
    return "<h2>"_html + HtmlLabel(language, key) + "</h2>"_html;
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

THtml SendStateWords(const TPageContext& context, const host::TCommItemData& item) {
    return StateWords(context, ShownSendState(item));
}

THtml NeedsActionList(const TPageContext& context, THostSession& session, const TStatusReport& report) {
    const TLanguage language = context.Language;
    THtml list = Heading(language, "needs action") + "<ul id=\"needs-action\">"_html;
    const host::TItemStore store(session.Host().GetDatabase());
    for (const TActionLine& action : report.Actions) {
        const bool outgoing = store.DirectionOf(action.Id) == host::TItemDirection::Outgoing;
        list += "<li>"_html +
                ItemLink(outgoing ? "outgoing" : "incoming", action.Id,
                         HtmlLabel(language, "item") + " "_html + Id(action.Id)) +
                ": "_html + Html(action.Text) + "</li>"_html;
    }
    if (report.Actions.empty()) {
        list += "<li>"_html + HtmlLabel(language, "nothing needs action") + "</li>"_html;
    }
    return list + "</ul>"_html;
}

// The service as `status` tells it, and the participant directory as the service last recorded it.
THtml ServiceTable(const TPageContext& context, const TStatusReport& report) {
    const TLanguage language = context.Language;
    const auto stored = [&](const char* name) {
        const auto found = report.State.find(name);
        return found == report.State.end() ? std::string() : found->second;
    };
    const auto moment = [&](const char* name) {
        const std::string text = stored(name);
        return text.empty() ? std::string("–") : SwissDateTime(text);
    };
    THtml table = Heading(language, "service") + "<table>"_html;
    const auto row = [&](const char* key, const std::string& text) {
        table +=
            "<tr><th>"_html + HtmlLabel(language, key) + "</th><td>"_html + Html(text) + "</td></tr>"_html;
    };
    row("service", Label(language, report.Running ? "running" : "not running"));
    row("last operation", stored("last_operation") + " " + stored("last_outcome") + ", " +
                              moment("last_time") + ": " + stored("last_message"));
    row("last retrieval", moment("last_retrieval") + " " + stored("last_retrieval_outcome"));
    row("next retrieval", moment("next_retrieval"));
    row("queue", std::to_string(report.Queue.size()));
    row("refused files", std::to_string(report.Refusals.size()));
    row("directory", stored("directory"));
    return table + "</table>"_html;
}

THtml LastOperations(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    THtml list = Heading(language, "last operations") + "<ul id=\"last-operations\">"_html;
    for (const host::TEventLogLine& line :
         host::ReadLatestEvents(*session.Host().GetDatabase(), LastOperationsShown)) {
        list += "<li>"_html + Html(SwissDateTime(line.LoggedAt)) + " "_html + Html(line.Text) + "</li>"_html;
    }
    return list + "</ul><p><a href=\"/log\">"_html + HtmlLabel(language, "log") + "</a></p>"_html;
}

THtml AttachmentTable(const TPageContext& context, const host::TCommItemData& item) {
    const TLanguage language = context.Language;
    THtml table = Heading(language, "attachments") + "<table id=\"attachments\">"_html +
                  HeadRow(language, {"file", "reference", "sent", "delivery"});
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        table +=
            Row({Html(attachment.FileName()), Html(attachment.ExternalIdentifier),
                 StateWords(context, attachment.SendState), StateWords(context, attachment.DeliveryState)});
    }
    return table + "</table>"_html;
}

// The actions `status` advises for the item, as buttons. Sending again what may be at the Box first asks on
// a page of its own, which says what it risks.
THtml OutgoingActions(const TPageContext& context, std::int64_t id, const host::TCommItemData& item) {
    const TLanguage language = context.Language;
    const std::string base = "/outgoing/" + std::to_string(id);
    const auto found = [](const THtml& value) {
        return "<input type=\"hidden\" name=\"found\" value=\""_html + value + "\">"_html;
    };
    THtml actions = "<div class=\"actions\">"_html;
    const bool inDoubt = ShownSendState(item) == host::cisInDoubt;
    if (inDoubt || item.DeliveryState == host::cisUnknown) {
        actions += PostForm(context, base + "/settle", found("arrived"_html), Label(language, "arrived"));
    }
    if (inDoubt) {
        actions +=
            PostForm(context, base + "/settle", found("not-arrived"_html), Label(language, "not arrived"));
        actions += "<a class=\"button danger\" href=\""_html + Html(base) + "/send-again\">"_html +
                   HtmlLabel(language, "send again") + "</a>"_html;
    }
    if (item.SendState == host::cisFailed) {
        actions += PostForm(context, base + "/retry", THtml(), Label(language, "retry"));
    }
    return actions + PostForm(context, base + "/done", THtml(), Label(language, "done")) + "</div>"_html;
}

// The event log's lines about the item: those naming "item ID", not "item ID0".
THtml ItemHistory(const TPageContext& context, THostSession& session, std::int64_t id) {
    const std::string mention = "item " + std::to_string(id);
    THtml history = Heading(context.Language, "history") + "<ul id=\"history\">"_html;
    for (const host::TEventLogLine& line : host::ReadEventLog(*session.Host().GetDatabase())) {
        const auto at = line.Text.find(mention);
        const auto after = at + mention.size();
        if (at != std::string::npos &&
            (after == line.Text.size() || !std::isdigit(static_cast<unsigned char>(line.Text[after])))) {
            history +=
                "<li>"_html + Html(SwissDateTime(line.LoggedAt)) + " "_html + Html(line.Text) + "</li>"_html;
        }
    }
    return history + "</ul>"_html;
}

} // namespace

THtml OverviewPage(const TPageContext& context, THostSession& session, const THostOptions& options) {
    // The directory needs the module; the service records it in its state, which the report holds.
    const TStatusReport report = ReadReport(session, options, false, TModuleLook::Ask);
    const auto [severity, summary] = Verdict(report);
    const THtml status = "<p class=\"status "_html + SeverityClass(severity) + "\" id=\"status\">"_html +
                         Html(SeverityNames[severity]) + ": "_html + Html(summary) + "</p>"_html;
    return Layout(context, Label(context.Language, "overview"),
                  status + NeedsActionList(context, session, report) + ServiceTable(context, report) +
                      LastOperations(context, session));
}

THtml OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter) {
    const TLanguage language = context.Language;
    THtml body = "<p class=\"filters\">"_html;
    constexpr std::pair<std::string_view, std::string_view> Filters[] = {{"", "all"},
                                                                         {"doubt", "in doubt"},
                                                                         {"unknown", "unknown"},
                                                                         {"failed", "failed"},
                                                                         {"today", "sent today"}};
    for (const auto& [name, key] : Filters) {
        body += "<a href=\"/outgoing"_html + (name.empty() ? THtml() : "?filter="_html + Html(name)) +
                "\""_html + (filter == name ? " class=\"chosen\""_html : THtml()) + ">"_html +
                HtmlLabel(language, key) + "</a> "_html;
    }
    body +=
        "</p><table id=\"items\">"_html + HeadRow(language, {"item", "date", "subject", "sent", "delivery"});
    host::TItemStore store(session.Host().GetDatabase());
    auto ids = store.Ids(host::TItemDirection::Outgoing);
    std::reverse(ids.begin(), ids.end());
    for (const std::int64_t id : ids) {
        const host::TStoredItem stored = store.Load(id);
        const host::TCommItemData& item = *stored.Item;
        if (MatchesFilter(item, filter)) {
            body += Row({ItemLink("outgoing", id, Id(id)), ItemDate(item), Html(item.Subject),
                         SendStateWords(context, item), StateWords(context, item.DeliveryState)});
        }
    }
    return Layout(context, Label(language, "outgoing"), body + "</table>"_html);
}

THtml OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    const host::TCommItemData& item = *stored.Item;
    const THtml states = "<table><tr><th>"_html + HtmlLabel(language, "subject") + "</th><td>"_html +
                         Html(item.Subject) + "</td></tr><tr><th>"_html + HtmlLabel(language, "sent") +
                         "</th><td id=\"send-state\">"_html + SendStateWords(context, item) +
                         "</td></tr><tr><th>"_html + HtmlLabel(language, "delivery") +
                         "</th><td id=\"delivery-state\">"_html + StateWords(context, item.DeliveryState) +
                         "</td></tr></table>"_html;
    return Layout(context, Label(language, "item") + " " + std::to_string(id),
                  states + AttachmentTable(context, item) + OutgoingActions(context, id, item) +
                      ItemHistory(context, session, id));
}

THtml SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    const std::string item = "/outgoing/" + std::to_string(id);
    const THtml body =
        "<p class=\"result warning\" id=\"risk\">"_html + HtmlLabel(language, "send again risk") +
        "</p>"_html +
        PostForm(context, item + "/send-again", "<input type=\"hidden\" name=\"confirm\" value=\"yes\">"_html,
                 Label(language, "confirm send again"), {.ButtonClass = "danger"}) +
        "<p><a href=\""_html + Html(item) + "\">←</a></p>"_html;
    return Layout(context, Label(language, "send again") + ": " + stored.Item->Subject, body);
}

THtml IncomingPage(const TPageContext& context, THostSession& session) {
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
    THtml body =
        "<table id=\"items\">"_html + HeadRow(language, {"item", "date", "subject", "sender", "decision"});
    for (const TRow& row : rows) {
        const host::TCommItemData& item = *row.Stored.Item;
        body += "<tr"_html + (row.NeedsAction ? " class=\"needs-action\""_html : THtml()) + "><td>"_html +
                ItemLink("incoming", row.Id, Id(row.Id)) + "</td><td>"_html + ItemDate(item) +
                "</td><td>"_html + Html(item.Subject) + "</td><td>"_html + Html(item.SenderAddress) +
                "</td><td>"_html + Html(row.Decision) +
                (row.NeedsAction ? " – "_html + HtmlLabel(language, "needs action") : THtml()) +
                "</td></tr>"_html;
    }
    return Layout(context, Label(language, "incoming"), body + "</table>"_html);
}

THtml IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    const host::TCommItemData& item = *stored.Item;
    const std::string base = "/incoming/" + std::to_string(id);
    const THtml facts = "<table><tr><th>"_html + HtmlLabel(language, "subject") + "</th><td>"_html +
                        Html(item.Subject) + "</td></tr><tr><th>"_html + HtmlLabel(language, "sender") +
                        "</th><td>"_html + Html(item.SenderAddress) + "</td></tr><tr><th>"_html +
                        HtmlLabel(language, "decision") + "</th><td id=\"decision\">"_html +
                        Html(ResponseDecision(ResponseText(item))) + "</td></tr></table>"_html;
    const THtml actions = "<div class=\"actions\"><a class=\"button\" href=\""_html + Html(base) +
                          "/xml\">"_html + HtmlLabel(language, "download xml") +
                          "</a><a class=\"button\" href=\""_html + Html(base) + "/pdf\">"_html +
                          HtmlLabel(language, "download pdf") + "</a>"_html +
                          PostForm(context, base + "/done", THtml(), Label(language, "done")) + "</div>"_html;
    const THtml frame = "<iframe id=\"response\" sandbox title=\""_html + HtmlLabel(language, "response") +
                        "\" src=\""_html + Html(base) + "/response\"></iframe>"_html;
    return Layout(context, Label(language, "response") + " " + std::to_string(id), facts + actions + frame);
}

THtml OutboxPage(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    const auto refusals = host::TOutboxRefusals(session.Host().GetDatabase()).Unacknowledged();
    if (refusals.empty()) {
        return Layout(context, Label(language, "outbox"),
                      "<p>"_html + HtmlLabel(language, "no refused files") + "</p>"_html);
    }
    THtml body = "<table id=\"refusals\">"_html + HeadRow(language, {"date", "file", "reason"});
    for (const host::TOutboxRefusal& refusal : refusals) {
        body += Row({Html(SwissDateTime(refusal.RefusedAt)), Html(refusal.FileName), Html(refusal.Reason)});
    }
    body += "</table>"_html + PostForm(context, "/outbox/acknowledge",
                                       "<input type=\"hidden\" name=\"last\" value=\""_html +
                                           Id(refusals.back().Id) + "\">"_html,
                                       Label(language, "acknowledge"));
    return Layout(context, Label(language, "outbox"), body);
}

THtml LogPage(const TPageContext& context, THostSession& session,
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
    THtml levels;
    for (const std::string_view name : {"info", "warning", "error"}) {
        levels += "<option value=\""_html + Html(name) + "\""_html +
                  (level == name ? " selected"_html : THtml()) + ">"_html + HtmlLabel(language, name) +
                  "</option>"_html;
    }
    THtml body = "<form method=\"get\" action=\"/log\"><label>"_html + HtmlLabel(language, "level") +
                 " <select name=\"level\">"_html + levels + "</select></label> <label>"_html +
                 HtmlLabel(language, "since") + " <input type=\"date\" name=\"since\" value=\""_html +
                 Html(since) + "\"></label> <button type=\"submit\">"_html + HtmlLabel(language, "show") +
                 "</button></form><table id=\"log\">"_html;
    for (std::size_t i = page * PageSize; i < std::min(lines.size(), (page + 1) * PageSize); ++i) {
        const std::string_view kind = host::EventKindName(lines[i].Kind);
        body += "<tr class=\""_html + Html(kind) + "\"><td>"_html + Html(SwissDateTime(lines[i].LoggedAt)) +
                "</td><td>"_html + HtmlLabel(language, kind) + "</td><td>"_html + Html(lines[i].Text) +
                "</td></tr>"_html;
    }
    body += "</table>"_html;
    if ((page + 1) * PageSize < lines.size()) {
        body += "<p><a href=\"/log?level="_html + Html(level) + "&amp;since="_html + Html(since) +
                "&amp;page="_html + Html(std::to_string(page + 1)) + "\">"_html +
                HtmlLabel(language, "older") + "</a></p>"_html;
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
