/*
 * Builds the page shown or printed for a received item. An HTML body passes through unchanged; any
 * other body is escaped into a pre block, with the subject escaped into the page title.
 */
#include "ResponsePage.hpp"

#include "Markup.hpp"

namespace hostapp {

bool IsStyleSheetPage(const host::TCommItemData& item) {
    return item.BodyFormat == host::cbfHTML;
}

std::string PrintablePage(const host::TCommItemData& item) {
    if (IsStyleSheetPage(item)) {
        return item.Body;
    }
    const THtml page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"_html +
                       Html(item.Subject) +
                       "</title><style>pre{white-space:pre-wrap;font-family:monospace}</style></head>"
                       "<body><pre>"_html +
                       Html(item.Body) + "</pre></body></html>"_html;
    return page.Markup();
}

} // namespace hostapp
