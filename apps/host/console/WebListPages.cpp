/*
 * Renders the console's outgoing and incoming lists as HTML tables. Each page loads one
 * direction's items from the item store and looks up, by bill number, the newest item of the other
 * direction, so it can link an invoice to its response or a response to its invoice. Items are
 * tested against the search text, and on the outgoing page also against a named filter. Every item
 * that passes is counted, but rows are written only for the first MostRowsShown. The search form,
 * the filter links and the notes for an empty or cut list are built around the table and wrapped
 * by Layout.
 */
#include "Operations.hpp"
#include "WebItemFacts.hpp"
#include "WebPageParts.hpp"
#include "WebPages.hpp"

#include <algorithm>

namespace hostapp {

namespace {

// A list shows this many rows at most; the search reaches the older ones.
constexpr std::size_t MostRowsShown = 500;

// An item with no SendTime is never "today". Otherwise the Swiss date of its send time is compared
// with the Swiss date of now.
bool IsToday(const host::TCommItemData& item) {
    return item.SendTime && SwissDate(*item.SendTime) == SwissDate(host::Now());
}

// The names are the query values that Filters writes into its links. An empty or unknown name lets
// every item through, so a hand-typed filter shows the whole list rather than an empty one.
// "failed" takes a failure on either sending or delivery, and "doubt" goes by the shown send
// state, not the raw one.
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

// The search field, which keeps the list's filter.
THtml SearchForm(TLanguage language, std::string_view list, const std::string& search,
                 const std::string& filter) {
    // The filter is carried as a hidden field only when there is one, so a search from the
    // unfiltered list does not add an empty filter to the address. The filter and search texts go
    // through Html() because both come from the query.
    const THtml keep =
        filter.empty() ? THtml()
                       : "<input type=\"hidden\" name=\"filter\" value=\""_html + Html(filter) + "\">"_html;
    return "<form method=\"get\" action=\"/"_html + Html(list) + "\" class=\"search\" role=\"search\">"_html +
           keep + "<input type=\"search\" name=\"q\" id=\"search\" value=\""_html + Html(search) +
           "\" placeholder=\""_html + HtmlLabel(language, "search hint") + "\" aria-label=\""_html +
           HtmlLabel(language, "search") + "\"> <button type=\"submit\">"_html +
           HtmlLabel(language, "search") + "</button></form>"_html;
}

THtml Filters(TLanguage language, const std::string& filter) {
    // Each pair is a query value and its label key. The empty value is the unfiltered list, which
    // links to bare /outgoing.
    constexpr std::pair<std::string_view, std::string_view> Choices[] = {{"", "all"},
                                                                         {"doubt", "in doubt"},
                                                                         {"unknown", "unknown"},
                                                                         {"failed", "failed"},
                                                                         {"today", "sent today"}};
    THtml links = "<p class=\"filters\">"_html;
    // The link whose name equals the current filter is marked "chosen". With no filter that is the
    // "all" link, since both are empty. With an unknown filter no link is marked.
    for (const auto& [name, key] : Choices) {
        std::string target = "/outgoing";
        if (!name.empty()) {
            target.append("?filter=").append(name);
        }
        links += "<a href=\""_html + Html(target) + "\""_html +
                 (filter == name ? " class=\"chosen\""_html : THtml()) + ">"_html + HtmlLabel(language, key) +
                 "</a> "_html;
    }
    return links + "</p>"_html;
}

// `matching` counts every match, including those past the limit. For example, 620 matches give 500
// rows and this note naming 500. At exactly 500 matches there is no note, because every match is
// shown.
THtml NewestOnly(TLanguage language, std::size_t matching) {
    return matching > MostRowsShown
               ? "<p class=\"note\">"_html +
                     Html(Worded(language, "newest only", {std::to_string(MostRowsShown)})) + "</p>"_html
               : THtml();
}

// Callers pass the match count, which is zero only when no item passed the tests, so this note and
// NewestOnly never appear together.
THtml Nothing(TLanguage language, std::size_t shown) {
    return shown == 0 ? "<p class=\"note\">"_html + HtmlLabel(language, "no items") + "</p>"_html : THtml();
}

// Accepted, pending or rejected at a glance, and in words beside it for whoever does not tell the colours
// apart.
THtml DecisionMark(TLanguage language, const std::string& decision) {
    // Any decision other than the three named, the empty one included, gets a grey mark. The words
    // still come from the label "decision " followed by the decision as it stands.
    const THtml mark = decision == "accepted"   ? "green"_html
                       : decision == "pending"  ? "amber"_html
                       : decision == "rejected" ? "red"_html
                                                : "grey"_html;
    return "<span class=\"mark "_html + mark + "\" aria-hidden=\"true\"></span>"_html +
           HtmlLabel(language, "decision " + decision);
}

} // namespace

THtml OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter,
                   const std::string& search) {
    const TLanguage language = context.Language;
    const host::TItemStore store(session.Host().GetDatabase());
    // Maps each bill number to the newest incoming item under it. This is the response whose
    // decision the state column shows and links to.
    const auto responses = NewestByBillNumber(store, host::TItemDirection::Incoming);
    THtml rows =
        HeadRow(language, {"item", "sent on", "receiver", "patient", "bill number", "amount", "state"});
    std::size_t matching = 0;
    for (const TListedItem& listed : ListedItems(store, host::TItemDirection::Outgoing)) {
        const host::TCommItemData& item = *listed.Stored.Item;
        // The tests short-circuit, so `matching` is raised only for items that pass the filter and
        // the search. Past the limit the loop keeps counting without writing rows, so the note can
        // tell that older matches exist.
        if (!MatchesFilter(item, filter) || !MatchesSearch(listed, search) || ++matching > MostRowsShown) {
            continue;
        }
        const auto response = responses.find(listed.Facts.BillNumber);
        const std::string decision = response == responses.end() ? std::string() : response->second.Decision;
        // The state key takes the response's decision, so the shown state can reflect the
        // insurer's answer as well as the sending.
        THtml state = HtmlLabel(language, ShownStateKey(item, decision));
        // The state becomes a link to the incoming item only when there is a decision. No
        // response, or a response with an empty decision, leaves a plain label.
        if (!decision.empty()) {
            state = ItemLink("incoming", response->second.Id, state);
        }
        // The moment shown is the send time, or the item's own Date when it was never sent.
        rows += Row({ItemLink("outgoing", listed.Id, Id(listed.Id)),
                     Moment(item.SendTime ? item.SendTime : item.Date), OrDash(listed.Facts.Counterpart),
                     OrDash(listed.Facts.Patient), OrDash(listed.Facts.BillNumber),
                     OrDash(listed.Facts.Amount), state});
    }
    const THtml body = SearchForm(language, "outgoing", search, filter) + Filters(language, filter) +
                       ScrollingTable("items", rows) + Nothing(language, matching) +
                       NewestOnly(language, matching);
    return Layout(context, Label(language, "outgoing"), body);
}

THtml IncomingPage(const TPageContext& context, THostSession& session, const std::string& search) {
    const TLanguage language = context.Language;
    const host::TItemStore store(session.Host().GetDatabase());
    // Ids of incoming items not yet dealt with. needsAction searches this list linearly, once
    // while partitioning and once more for each shown row.
    const auto unhandled = store.UnhandledIds(host::TItemDirection::Incoming);
    const auto invoices = NewestByBillNumber(store, host::TItemDirection::Outgoing);
    std::vector<TListedItem> items = ListedItems(store, host::TItemDirection::Incoming);
    const auto needsAction = [&](const TListedItem& listed) {
        return ResponseNeedsAction(listed.Facts.Decision, std::find(unhandled.begin(), unhandled.end(),
                                                                    listed.Id) != unhandled.end());
    };
    // Moves the items needing action ahead of the rest and keeps ListedItems' order within each
    // group. Because the cut at MostRowsShown comes after this, open items are the last to be
    // dropped from a long list.
    std::stable_partition(items.begin(), items.end(), needsAction);
    THtml rows =
        HeadRow(language, {"item", "received on", "insurer", "patient", "bill number", "amount", "decision"});
    std::size_t matching = 0;
    for (const TListedItem& listed : items) {
        // The incoming list has no named filter, only the search.
        if (!MatchesSearch(listed, search) || ++matching > MostRowsShown) {
            continue;
        }
        const host::TCommItemData& item = *listed.Stored.Item;
        const bool open = needsAction(listed);
        const auto invoice = invoices.find(listed.Facts.BillNumber);
        // The bill number links to the newest outgoing invoice with that number. Otherwise it is
        // plain text, or a dash when there is no number.
        const THtml bill = invoice == invoices.end()
                               ? OrDash(listed.Facts.BillNumber)
                               : ItemLink("outgoing", invoice->second.Id, Html(listed.Facts.BillNumber));
        // The row is built by hand rather than with Row() because the `tr` itself needs the
        // needs-action class.
        rows += "<tr"_html + (open ? " class=\"needs-action\""_html : THtml()) + "><td>"_html +
                ItemLink("incoming", listed.Id, Id(listed.Id)) + "</td><td>"_html + Moment(item.Date) +
                "</td><td>"_html +
                OrDash(listed.Facts.Counterpart.empty() ? item.SenderAddress : listed.Facts.Counterpart) +
                "</td><td>"_html + OrDash(listed.Facts.Patient) + "</td><td>"_html + bill + "</td><td>"_html +
                OrDash(listed.Facts.Amount) + "</td><td>"_html +
                DecisionMark(language, listed.Facts.Decision) +
                (open ? " – "_html + HtmlLabel(language, "needs action") : THtml()) + "</td></tr>"_html;
    }
    // An empty filter is passed, so the search form carries no hidden filter field.
    const THtml body = SearchForm(language, "incoming", search, "") + ScrollingTable("items", rows) +
                       Nothing(language, matching) + NewestOnly(language, matching);
    return Layout(context, Label(language, "incoming"), body);
}

} // namespace hostapp
