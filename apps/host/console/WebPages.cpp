/*
 * Builds the console's single pages: the overview with the status verdict, each outgoing and
 * incoming item with its facts, actions and history, the confirmation pages for risky actions, the
 * outbox refusals, the paged log and the style sheet. Data comes from the host's database, through
 * the item store, the event log and the outbox refusals, and from the status report. Log texts
 * pass through WordedLogLine to reach the reader's language. A risky outgoing action first links
 * to a Question page, whose form posts back with confirm=yes. Every page is wrapped by Layout.
 */
#include "WebPages.hpp"

#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "StatusReport.hpp"
#include "WebAudit.hpp"
#include "WebItemFacts.hpp"
#include "WebLogWording.hpp"
#include "WebPageParts.hpp"
#include "host/core/Clock.hpp"
#include "host/items/ItemStore.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/log/EventLogger.hpp"
#include "host/service/OutboxRefusals.hpp"

#include <algorithm>
#include <regex>

namespace hostapp {

namespace {

// The overview's glimpse of the log; the log page has the rest. It looks through the latest lines for them.
constexpr std::int64_t LastOperationsShown = 5;
// Audit lines among the latest ones are skipped. If more than 95 of the last 100 lines are audit
// lines, the overview shows fewer than five operations.
constexpr std::int64_t LastOperationsRead = 100;

THtml Hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\""_html + Html(name) + "\" value=\""_html + Html(value) + "\">"_html;
}

// A numeric state becomes the label "state N". These are the same keys the log wording uses for
// state names.
THtml StateWords(const TPageContext& context, int state) {
    return HtmlLabel(context.Language, "state " + std::to_string(state));
}

// The array is indexed by the severity's value, so this holds only for values 0 to 3, in the order
// ok, warning, critical, unknown. The same names are classes in the style sheet.
THtml SeverityClass(TSeverity severity) {
    constexpr std::string_view Classes[] = {"ok", "warning", "critical", "unknown"};
    return Html(Classes[severity]);
}

// Shows the shown send state rather than the raw SendState, so the item page agrees with the lists
// and their "doubt" filter.
THtml SendStateWords(const TPageContext& context, const host::TCommItemData& item) {
    return StateWords(context, ShownSendState(item));
}

THtml NeedsActionList(const TPageContext& context, THostSession& session, const TStatusReport& report) {
    const TLanguage language = context.Language;
    THtml list = Heading(language, "needs action") + "<ul id=\"needs-action\">"_html;
    const host::TItemStore store(session.Host().GetDatabase());
    for (const TActionLine& action : report.Actions) {
        // The item's direction picks the folder of its link. Any direction other than Outgoing
        // links under /incoming.
        const bool outgoing = store.DirectionOf(action.Id) == host::TItemDirection::Outgoing;
        list += "<li>"_html +
                ItemLink(outgoing ? "outgoing" : "incoming", action.Id,
                         HtmlLabel(language, "item") + " "_html + Id(action.Id)) +
                ": "_html + Html(FindingText(action.What, language)) + "</li>"_html;
    }
    // With no actions the list still gets one line, so the section is never an empty list.
    if (report.Actions.empty()) {
        list += "<li>"_html + HtmlLabel(language, "nothing needs action") + "</li>"_html;
    }
    return list + "</ul>"_html;
}

// The Box's notifications that ask for something, each with the invoice it names, and the form that says a
// person dealt with them.
THtml NotificationList(const TPageContext& context, THostSession& session, const TStatusReport& report) {
    const TLanguage language = context.Language;
    // With no notifications, the heading and the acknowledge form are both left out.
    if (report.Notifications.empty()) {
        return THtml();
    }
    const auto invoices =
        NewestByBillNumber(host::TItemStore(session.Host().GetDatabase()), host::TItemDirection::Outgoing);
    THtml list = Heading(language, "box notifications") + "<ul id=\"notifications\">"_html;
    for (const TBoxNotification& notification : report.Notifications) {
        const auto invoice = invoices.find(notification.BillNumber);
        const THtml bill = invoice == invoices.end()
                               ? OrDash(notification.BillNumber)
                               : ItemLink("outgoing", invoice->second.Id, Html(notification.BillNumber));
        list += "<li>"_html + Html(SwissDateTime(notification.LoggedAt)) + " "_html +
                HtmlLabel(language, "bill number") + " "_html + bill + ": "_html +
                Html(notification.Subject) + "<details><summary>"_html + HtmlLabel(language, "show") +
                "</summary><pre>"_html + Html(notification.Text) + "</pre></details></li>"_html;
    }
    // back() needs the non-empty list checked above. The form carries the last notification's log
    // id, so the acknowledgement covers the notifications up to that log line.
    return list + "</ul>"_html +
           PostForm(context, "/notifications/acknowledge",
                    Hidden("last", std::to_string(report.Notifications.back().LogId)),
                    Label(language, "acknowledge"));
}

// The participant directory as the service recorded it ("3 participants, loaded 2026-...").
std::string DirectoryWords(TLanguage language, const std::string& recorded) {
    // Compiled once, as a function-local static.
    static const std::regex Loaded(R"(^(\d+) participants, loaded (\S+)$)");
    std::smatch parts;
    if (std::regex_match(recorded, parts, Loaded)) {
        return Worded(language, "directory loaded", {parts[1].str(), SwissDateTime(parts[2].str())});
    }
    // Both "not loaded yet" and a missing record give the localised "not loaded" label. Any other
    // unmatched text is shown as the service recorded it.
    return recorded == "not loaded yet" || recorded.empty() ? Label(language, "directory not loaded")
                                                            : recorded;
}

// The service as `status` tells it, and the participant directory as the service last recorded it.
THtml ServiceTable(const TPageContext& context, const TStatusReport& report) {
    const TLanguage language = context.Language;
    // A key missing from the recorded state reads as an empty string, which the helpers below turn
    // into a dash or nothing.
    const auto stored = [&](const char* name) {
        const auto found = report.State.find(name);
        return found == report.State.end() ? std::string() : found->second;
    };
    const auto moment = [&](const char* name) {
        const std::string text = stored(name);
        return text.empty() ? std::string("–") : SwissDateTime(text);
    };
    const auto outcome = [&](const char* name) {
        const std::string text = stored(name);
        // An unrecorded outcome gives an empty string, so the row text is left with an extra space
        // where it would stand.
        return text.empty() ? std::string() : Label(language, "outcome " + text);
    };
    THtml table = Heading(language, "service") + "<table class=\"facts\">"_html;
    const auto row = [&](const char* key, const std::string& text) {
        table +=
            "<tr><th>"_html + HtmlLabel(language, key) + "</th><td>"_html + Html(text) + "</td></tr>"_html;
    };
    row("service", Label(language, report.Running ? "running" : "not running"));
    const std::string operation = stored("last_operation");
    // With no recorded operation the row is a dash. Otherwise it reads as the operation's label,
    // its outcome and a comma, the Swiss moment, then a colon and the worded last message.
    row("last operation", operation.empty() ? std::string("–")
                                            : Label(language, "operation " + operation) + " " +
                                                  outcome("last_outcome") + ", " + moment("last_time") +
                                                  ": " + WordedLogLine(stored("last_message"), language));
    row("last retrieval", moment("last_retrieval") + " " + outcome("last_retrieval_outcome"));
    row("next retrieval", moment("next_retrieval"));
    // The queue and refusal rows show only counts; the refused files themselves are listed on the
    // outbox page.
    row("queue", std::to_string(report.Queue.size()));
    row("refused files", std::to_string(report.Refusals.size()));
    row("directory", DirectoryWords(language, stored("directory")));
    return table + "</table>"_html;
}

// The Swiss day of a logged moment, as a date field gives it; the text's own first ten characters when it
// is no moment.
std::string SwissDay(const std::string& loggedAt) {
    // ISO8601ToDate may throw on text it cannot read. The fallback keeps the log filter working,
    // comparing the text's first ten characters instead.
    try {
        return SwissIsoDate(host::ISO8601ToDate(loggedAt));
    } catch (const std::exception&) {
        return loggedAt.substr(0, 10);
    }
}

// The log text is worded for the reader before it is escaped.
THtml LogLine(const TPageContext& context, const host::TEventLogLine& line) {
    return "<li>"_html + Html(SwissDateTime(line.LoggedAt)) + " "_html +
           Html(WordedLogLine(line.Text, context.Language)) + "</li>"_html;
}

// The service's last operations: the console's own audit trail is on the log page and the items' histories.
THtml LastOperations(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    THtml list = Heading(language, "last operations") + "<ul id=\"last-operations\">"_html;
    std::int64_t shown = 0;
    for (const host::TEventLogLine& line :
         host::ReadLatestEvents(*session.Host().GetDatabase(), LastOperationsRead)) {
        // The console's own audit lines are skipped. `shown` counts only the lines written, so up
        // to five operations are listed out of the hundred read.
        if (shown < LastOperationsShown && !line.Text.starts_with(AuditPrefix)) {
            list += LogLine(context, line);
            ++shown;
        }
    }
    return list + "</ul><p><a href=\"/log\">"_html + HtmlLabel(language, "log") + "</a></p>"_html;
}

THtml AttachmentTable(const TPageContext& context, const host::TCommItemData& item) {
    const TLanguage language = context.Language;
    THtml rows = HeadRow(language, {"file", "reference", "sent", "delivery"});
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        rows +=
            Row({Html(attachment.FileName()), Html(attachment.ExternalIdentifier),
                 StateWords(context, attachment.SendState), StateWords(context, attachment.DeliveryState)});
    }
    return Heading(language, "attachments") + ScrollingTable("attachments", rows);
}

// The actions `status` advises for the item, as buttons. What cannot be undone or may bill the insurer twice
// first asks on a page of its own, which says what it risks: sending again, "did not arrive" and, for an item
// still in question, "done".
THtml OutgoingActions(const TPageContext& context, std::int64_t id, const host::TCommItemData& item,
                      const std::string& bill) {
    const TLanguage language = context.Language;
    const std::string base = "/outgoing/" + std::to_string(id);
    // A risky action is a plain link to its confirmation page. Nothing changes until the Question
    // page's form is posted.
    const auto asking = [&](std::string_view path, std::string_view key, std::string_view buttonClass) {
        return "<a class=\"button "_html + Html(buttonClass) + "\" href=\""_html + Html(base) + Html(path) +
               "\">"_html + HtmlLabel(language, key) + "</a>"_html;
    };
    THtml actions;
    // "In question" covers a send in doubt and an unknown delivery. Only the doubtful send also
    // offers "not arrived" and "send again".
    const bool inDoubt = ShownSendState(item) == host::cisInDoubt;
    const bool inQuestion = inDoubt || item.DeliveryState == host::cisUnknown;
    if (inDoubt) {
        // The note names the bill number, or "#" and the item's id when the invoice has no bill
        // number.
        actions += "<p class=\"note\" id=\"how-to-look\">"_html +
                   Html(Worded(language, "how to look", {bill.empty() ? "#" + std::to_string(id) : bill})) +
                   "</p>"_html;
    }
    actions += "<div class=\"actions\">"_html;
    // Settling as arrived posts directly, with the hidden value found=arrived and an optional Box
    // reference the person types in.
    if (inQuestion) {
        actions +=
            PostForm(context, base + "/settle",
                     Hidden("found", "arrived") + "<label>"_html + HtmlLabel(language, "box reference") +
                         " <input type=\"text\" name=\"reference\" id=\"reference\" autocomplete=\"off\">"
                         "</label>"_html,
                     Label(language, "arrived"), {.ButtonClass = "with-field"});
    }
    if (inDoubt) {
        actions += asking("/not-arrived", "not arrived", "");
        actions += asking("/send-again", "send again", "danger");
    }
    // Retry is offered only when the sending failed.
    if (item.SendState == host::cisFailed) {
        actions += PostForm(context, base + "/retry", THtml(), Label(language, "retry"));
    }
    // For an item in question, "done" goes through a confirmation page. Otherwise the form posts
    // directly.
    actions += inQuestion ? asking("/done", "done", "")
                          : PostForm(context, base + "/done", THtml(), Label(language, "done"));
    return actions + "</div>"_html;
}

// Whether the line names "item ID" or, starting a sentence, "Item ID", and not "item ID0".
bool Mentions(const std::string& text, const std::string& number) {
    // For example, with number "7": "item 7 sent" and "Item 7 was not sent." match, but "item 70"
    // does not, because a digit follows.
    for (const std::string_view word : {"item ", "Item "}) {
        // Searching again from `at + 1` finds every occurrence, so an early "item 70" does not
        // hide a later "item 7".
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const auto after = at + word.size() + number.size();
            if (text.compare(at + word.size(), number.size(), number) == 0 &&
                (after == text.size() || !std::isdigit(static_cast<unsigned char>(text[after])))) {
                return true;
            }
        }
    }
    return false;
}

// The event log's lines about the item: what the service did with it and what people did, failures included.
THtml ItemHistory(const TPageContext& context, THostSession& session, std::int64_t id) {
    const std::string number = std::to_string(id);
    THtml history = Heading(context.Language, "history") + "<ul id=\"history\">"_html;
    // Reads the whole event log for each item page and keeps the lines that mention the item, so
    // the cost grows with the log.
    for (const host::TEventLogLine& line : host::ReadEventLog(*session.Host().GetDatabase())) {
        if (Mentions(line.Text, number)) {
            history += LogLine(context, line);
        }
    }
    return history + "</ul>"_html;
}

// The optional id is set on the value cell only, which gives the cell a stable hook.
THtml FactRow(TLanguage language, std::string_view key, const THtml& value, std::string_view id = {}) {
    const THtml cellId = id.empty() ? THtml() : " id=\""_html + Html(id) + "\""_html;
    return "<tr><th>"_html + HtmlLabel(language, key) + "</th><td"_html + cellId + ">"_html + value +
           "</td></tr>"_html;
}

// A page that says what an action risks and asks for the person's word before it is done.
THtml Question(const TPageContext& context, std::int64_t id, std::string_view action, std::string_view risk,
               const THtml& fields, std::string_view confirm) {
    const TLanguage language = context.Language;
    // The form posts to the item's path followed by the action, with confirm=yes and any extra
    // fields. The arrow link returns to the item without doing anything.
    const std::string item = "/outgoing/" + std::to_string(id);
    return "<p class=\"result warning\" id=\"risk\">"_html + HtmlLabel(language, risk) + "</p>"_html +
           PostForm(context, item + std::string(action), Hidden("confirm", "yes") + fields,
                    Label(language, confirm), {.ButtonClass = "danger"}) +
           "<p><a href=\""_html + Html(item) + "\">←</a></p>"_html;
}

} // namespace

THtml OverviewPage(const TPageContext& context, THostSession& session, const THostOptions& options) {
    const TLanguage language = context.Language;
    // The directory needs the module; the service records it in its state, which the report holds.
    const TStatusReport report = ReadReport(session, options, false, TModuleLook::Ask);
    // The verdict's severity picks both the status class and its label "severity N". Its reasons
    // are worded by FindingText.
    const TVerdict verdict = Judge(report);
    const THtml status = "<p class=\"status "_html + SeverityClass(verdict.Severity) +
                         "\" id=\"status\">"_html +
                         HtmlLabel(language, "severity " + std::to_string(verdict.Severity)) + ": "_html +
                         Html(FindingText(verdict.Reasons, language)) + "</p>"_html;
    return Layout(context, Label(language, "overview"),
                  status + NeedsActionList(context, session, report) +
                      NotificationList(context, session, report) + ServiceTable(context, report) +
                      LastOperations(context, session));
}

THtml OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TItemStore store(session.Host().GetDatabase());
    const TListedItem listed = ListedItem(store, id);
    const host::TCommItemData& item = *listed.Stored.Item;
    const auto responses = NewestByBillNumber(store, host::TItemDirection::Incoming);
    const auto response = responses.find(listed.Facts.BillNumber);
    // Only when a response exists under the same bill number does the page get a row linking to
    // it, labelled with its decision.
    const bool answered = response != responses.end();
    const std::string decision = answered ? response->second.Decision : std::string();
    THtml facts = "<table class=\"facts\">"_html + FactRow(language, "subject", Html(item.Subject)) +
                  FactRow(language, "receiver", OrDash(listed.Facts.Counterpart)) +
                  FactRow(language, "patient", OrDash(listed.Facts.Patient)) +
                  FactRow(language, "bill number", OrDash(listed.Facts.BillNumber)) +
                  FactRow(language, "amount", OrDash(listed.Facts.Amount)) +
                  FactRow(language, "sent on", Moment(item.SendTime)) +
                  FactRow(language, "state", HtmlLabel(language, ShownStateKey(item, decision)), "state") +
                  FactRow(language, "sent", SendStateWords(context, item), "send-state") +
                  FactRow(language, "delivery", StateWords(context, item.DeliveryState), "delivery-state");
    if (answered) {
        facts +=
            FactRow(language, "its response",
                    ItemLink("incoming", response->second.Id, HtmlLabel(language, "decision " + decision)),
                    "response-link");
    }
    return Layout(context, Label(language, "item") + " " + std::to_string(id),
                  facts + "</table>"_html + AttachmentTable(context, item) +
                      OutgoingActions(context, id, item, listed.Facts.BillNumber) +
                      ItemHistory(context, session, id));
}

// Each confirmation page loads the item only to name its subject in the title.
THtml SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    return Layout(context, Label(context.Language, "send again") + ": " + stored.Item->Subject,
                  Question(context, id, "/send-again", "send again risk", THtml(), "confirm send again"));
}

THtml NotArrivedPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    // "Not arrived" posts to the same /settle path as "arrived", with found=not-arrived instead.
    return Layout(context, Label(context.Language, "not arrived") + ": " + stored.Item->Subject,
                  Question(context, id, "/settle", "not arrived asks", Hidden("found", "not-arrived"),
                           "confirm not arrived"));
}

THtml DonePage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const host::TStoredItem stored = host::TItemStore(session.Host().GetDatabase()).Load(id);
    return Layout(context, Label(context.Language, "done") + ": " + stored.Item->Subject,
                  Question(context, id, "/done", "done asks", THtml(), "confirm done"));
}

THtml IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id) {
    const TLanguage language = context.Language;
    const host::TItemStore store(session.Host().GetDatabase());
    const TListedItem listed = ListedItem(store, id);
    const host::TCommItemData& item = *listed.Stored.Item;
    const std::string base = "/incoming/" + std::to_string(id);
    const auto invoices = NewestByBillNumber(store, host::TItemDirection::Outgoing);
    const auto invoice = invoices.find(listed.Facts.BillNumber);
    const THtml bill = invoice == invoices.end()
                           ? OrDash(listed.Facts.BillNumber)
                           : ItemLink("outgoing", invoice->second.Id, Html(listed.Facts.BillNumber));
    const std::string decision = listed.Facts.Decision;
    const THtml facts =
        "<table class=\"facts\">"_html +
        FactRow(language, "subject", Html(ResponseSubject(listed.Facts, item.Subject))) +
        FactRow(language, "insurer",
                Html(listed.Facts.Counterpart.empty()
                         ? item.SenderAddress
                         : listed.Facts.Counterpart + " (" + item.SenderAddress + ")")) +
        FactRow(language, "patient", OrDash(listed.Facts.Patient)) +
        FactRow(language, "bill number", bill, "invoice-link") +
        FactRow(language, "amount", OrDash(listed.Facts.Amount)) +
        FactRow(language, "received on", Moment(item.Date)) +
        FactRow(language, "decision", HtmlLabel(language, "decision " + decision), "decision") +
        "</table>"_html;
    // The XML download is a plain link, while the PDF and "done" are posted forms.
    const THtml actions = "<div class=\"actions\"><a class=\"button\" href=\""_html + Html(base) +
                          "/xml\">"_html + HtmlLabel(language, "download xml") + "</a>"_html +
                          PostForm(context, base + "/pdf", THtml(), Label(language, "download pdf")) +
                          PostForm(context, base + "/done", THtml(), Label(language, "done")) + "</div>"_html;
    // An empty sandbox attribute gives the framed response every restriction HTML defines, so its
    // scripts and forms do not run.
    const THtml frame = "<iframe id=\"response\" sandbox title=\""_html + HtmlLabel(language, "response") +
                        "\" src=\""_html + Html(base) + "/response\"></iframe>"_html;
    return Layout(context, Label(language, "response") + " " + std::to_string(id),
                  facts + actions + frame + ItemHistory(context, session, id));
}

THtml OutboxPage(const TPageContext& context, THostSession& session) {
    const TLanguage language = context.Language;
    // Only refusals not yet acknowledged are listed. With none, the page says so and has no form.
    const auto refusals = host::TOutboxRefusals(session.Host().GetDatabase()).Unacknowledged();
    if (refusals.empty()) {
        return Layout(context, Label(language, "outbox"),
                      "<p>"_html + HtmlLabel(language, "no refused files") + "</p>"_html);
    }
    THtml rows = HeadRow(language, {"date", "file", "reason"});
    for (const host::TOutboxRefusal& refusal : refusals) {
        rows += Row({Html(SwissDateTime(refusal.RefusedAt)), Html(refusal.FileName),
                     Html(WordedLogLine(refusal.Reason, language))});
    }
    // The form carries the last refusal's id, so the acknowledgement covers the refusals up to it.
    const THtml body =
        ScrollingTable("refusals", rows) + PostForm(context, "/outbox/acknowledge",
                                                    Hidden("last", std::to_string(refusals.back().Id)),
                                                    Label(language, "acknowledge"));
    return Layout(context, Label(language, "outbox"), body);
}

THtml LogPage(const TPageContext& context, THostSession& session,
              const std::map<std::string, std::string>& query, std::size_t page) {
    constexpr std::size_t PageSize = 50;
    const TLanguage language = context.Language;
    const auto field = [&](const char* name) {
        const auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    };
    const std::string level = field("level");
    const std::string since = field("since");
    const std::string until = field("until");
    std::vector<host::TEventLogLine> lines;
    for (const host::TEventLogLine& line : host::ReadEventLog(*session.Host().GetDatabase())) {
        // "error" keeps errors only, and "warning" keeps everything but information. Any other
        // level, "info" and empty included, keeps every line.
        const bool shown = level == "error"     ? line.Kind == host::elkError
                           : level == "warning" ? line.Kind != host::elkInformation
                                                : true;
        // The days are Swiss days, as the person reads them on the page.
        const std::string day = SwissDay(line.LoggedAt);
        // Days in the form YYYY-MM-DD compare as text in date order. Both bounds are inclusive,
        // and an empty bound sets no limit.
        if (shown && (since.empty() || day >= since) && (until.empty() || day <= until)) {
            lines.push_back(line);
        }
    }
    // Reversed so that page 0 shows the last lines the log returned.
    std::reverse(lines.begin(), lines.end());
    THtml levels;
    for (const std::string_view name : {"info", "warning", "error"}) {
        levels += "<option value=\""_html + Html(name) + "\""_html +
                  (level == name ? " selected"_html : THtml()) + ">"_html + HtmlLabel(language, name) +
                  "</option>"_html;
    }
    const auto dateField = [&](const char* name, std::string_view key, const std::string& value) {
        return "<label>"_html + HtmlLabel(language, key) + " <input type=\"date\" name=\""_html + Html(name) +
               "\" value=\""_html + Html(value) + "\"></label> "_html;
    };
    THtml rows;
    for (std::size_t i = page * PageSize; i < std::min(lines.size(), (page + 1) * PageSize); ++i) {
        const std::string_view kind = host::EventKindName(lines[i].Kind);
        rows += "<tr class=\""_html + Html(kind) + "\"><td>"_html + Html(SwissDateTime(lines[i].LoggedAt)) +
                "</td><td>"_html + HtmlLabel(language, kind) + "</td><td>"_html +
                Html(WordedLogLine(lines[i].Text, language)) + "</td></tr>"_html;
    }
    THtml body = "<form method=\"get\" action=\"/log\" class=\"search\"><label>"_html +
                 HtmlLabel(language, "level") + " <select name=\"level\">"_html + levels +
                 "</select></label> "_html + dateField("since", "since", since) +
                 dateField("until", "until", until) + "<button type=\"submit\">"_html +
                 HtmlLabel(language, "show") + "</button></form>"_html + ScrollingTable("log", rows);
    // The "older" link appears only while lines remain beyond this page. For example, with 120
    // lines, pages 0 and 1 get the link and page 2 does not. It carries level, since and until, so
    // the next page keeps the same filter.
    if ((page + 1) * PageSize < lines.size()) {
        std::string older = "/log?level=" + level;
        older.append("&since=").append(since).append("&until=").append(until).append("&page=").append(
            std::to_string(page + 1));
        body +=
            "<p><a href=\""_html + Html(older) + "\">"_html + HtmlLabel(language, "older") + "</a></p>"_html;
    }
    return Layout(context, Label(language, "log"), body);
}

// Built once, as a function-local static. Its classes are the ones the pages above write: the
// severity classes, needs-action, the decision marks, the chosen filter, danger and with-field.
const std::string& StyleSheet() {
    static const std::string Sheet =
        R"(*{box-sizing:border-box}
body{font-family:system-ui,sans-serif;margin:0;color:#222;background:#fafafa;overflow-wrap:break-word}
header{display:flex;gap:.5em 1em;align-items:center;flex-wrap:wrap;padding:.5em 1em;background:#234;color:#fff}
header nav{display:flex;flex-wrap:wrap;gap:.3em 1em}header a{color:#fff}header form{display:inline;margin:0}
main{padding:1em 2em;max-width:70em}table{border-collapse:collapse;margin:.5em 0}
.scroll{max-width:100%;overflow-x:auto}.scroll table{margin:0}.scroll th{white-space:nowrap}
th,td{border-bottom:1px solid #ddd;padding:.3em .6em;text-align:left;vertical-align:top}
.status,.result{padding:.6em 1em;border-radius:4px;font-weight:bold}
.ok{background:#d8f0d8}.warning{background:#fff0c0}.critical{background:#f8d0d0}.unknown{background:#e0e0e0}
.actions{display:flex;gap:.5em;flex-wrap:wrap;align-items:flex-end;margin:1em 0}.actions form{margin:0}
.actions form.with-field,.actions label{display:flex;flex-wrap:wrap;gap:.3em;align-items:center}
button,.button{padding:.4em .9em;border:1px solid #345;border-radius:4px;background:#fff;color:#234;text-decoration:none;cursor:pointer;display:inline-block}
.danger{border-color:#a00;color:#a00}.small{padding:.1em .5em}
tr.needs-action td{background:#fff0c0}.filters a{margin-right:.8em}.filters a.chosen{font-weight:bold}
.mark{display:inline-block;width:.8em;height:.8em;border-radius:50%;margin-right:.4em;vertical-align:middle}
.mark.green{background:#2a2}.mark.amber{background:#e90}.mark.red{background:#c22}.mark.grey{background:#aaa}
.count{background:#c22;color:#fff;border-radius:1em;padding:0 .5em;font-size:.85em}
.search{display:flex;flex-wrap:wrap;gap:.5em;align-items:center;margin:.5em 0}.search input[type=search]{min-width:0;width:26em;max-width:100%}
iframe{width:100%;height:40em;border:1px solid #ccc;background:#fff}
fieldset{margin:1em 0;border:1px solid #ccc;min-width:0}fieldset form{margin:.3em 0}
.field{display:grid;grid-template-columns:minmax(0,18em) minmax(0,1fr);gap:.5em;align-items:center;margin:.4em 0}
.field label code{display:block;font-size:.75em;color:#666}.field input,.field select{width:100%;max-width:30em}
input,select{max-width:100%}
pre{white-space:pre-wrap}.login{max-width:24em;margin:4em auto}.login label{display:block;margin:.5em 0}#user{margin-left:auto}
@media (max-width:40em){main{padding:.5em}.field{grid-template-columns:minmax(0,1fr)}header{padding:.5em}}
)";
    return Sheet;
}

} // namespace hostapp
