#pragma once

#include "host/items/CommItem.hpp"

#include <string>

namespace hostapp {

// The page a person is shown or printed of a received item: the style sheet's page as the module made it
// from the Box's document; any other body (a document that could not be rendered, with the parser's words
// that quote its bytes, or a notification's text) as plain text escaped into a page of its own, so that none
// of it is ever taken for markup.
std::string PrintablePage(const host::TCommItemData& item);

// Whether the item's body is the style sheet's page, which a browser may be given as HTML.
bool IsStyleSheetPage(const host::TCommItemData& item);

} // namespace hostapp
