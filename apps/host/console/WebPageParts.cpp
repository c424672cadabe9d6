/*
 * Small builders of HTML pieces shared by the console's pages: each escapes run-time text through
 * Html() and returns a THtml that callers join with +.
 */
#include "WebPageParts.hpp"

namespace hostapp {

THtml Id(std::int64_t id) {
    return Html(std::to_string(id));
}

// The folder and the id are escaped here. The link's text is already markup, made by the caller.
THtml ItemLink(std::string_view folder, std::int64_t id, const THtml& text) {
    return "<a href=\"/"_html + Html(folder) + "/"_html + Id(id) + "\">"_html + text + "</a>"_html;
}

THtml Row(std::initializer_list<THtml> cells) {
    THtml row = "<tr>"_html;
    for (const THtml& cell : cells) {
        row += "<td>"_html + cell + "</td>"_html;
    }
    return row + "</tr>"_html;
}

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

THtml ScrollingTable(std::string_view id, const THtml& rows) {
    return "<div class=\"scroll\"><table id=\""_html + Html(id) + "\">"_html + rows + "</table></div>"_html;
}

// An empty text becomes an en dash, so that a missing value is visible rather than leaving a blank
// cell.
THtml OrDash(const std::string& text) {
    return Html(text.empty() ? std::string("–") : text);
}

// An absent moment gives the same dash as OrDash.
THtml Moment(const std::optional<host::TDateTime>& moment) {
    return moment ? Html(SwissDateTime(*moment)) : OrDash({});
}

} // namespace hostapp
