#pragma once

#include "host/core/Bytes.hpp"
#include "host/items/CommItem.hpp"

namespace medidata {

// Renders an invoice response as the item's HTML body with the style sheet installed beside the host program
// ("MediPort/InvoiceResponseToHTML.xslt"); a missing or invalid style sheet or a document that is not XML
// raises.
void TransformResponseToHTML(const host::TBytes& ADocument, host::TCommItemData& AItem);

} // namespace medidata
