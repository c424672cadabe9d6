#pragma once

#include "host/core/Bytes.hpp"
#include "host/items/CommItem.hpp"
#include "host/log/EventLogger.hpp"
#include "host/xml/XMLUtils.hpp"

#include <memory>
#include <optional>
#include <string>

namespace medidata {

// Renders an invoice response as the item's HTML body with the style sheet beside the host program
// ("MediPort/InvoiceResponseToHTML.xslt"), or else with the one of an installed tree
// ("../share/medidata-host/MediPort/InvoiceResponseToHTML.xslt" from the program's folder). A response that
// a working style sheet cannot render (no XML, a transform that fails on it) is a response all the same: its
// body then says in plain text that and why it could not be shown, and the reason is returned for the event
// log. A style sheet that is missing or cannot be compiled is a broken installation, not a bad document: it
// raises host::EStyleSheetUnusable, and no response may be taken in until it is repaired.
std::optional<std::string> TransformResponseToHTML(const host::TBytes& ADocument, host::TCommItemData& AItem);

// Puts in front of the style sheet's failure what it means for the retrieval: nothing was taken in, and
// `AKeeper` (the MediData Box, MediPort) keeps the responses until the installation is repaired.
void ExplainUnusableStyleSheet(host::EStyleSheetUnusable& AError, const std::string& AKeeper);

// Logs a rendering failure that TransformResponseToHTML returned, naming the item.
void LogRenderingFailure(const std::shared_ptr<host::ITesselEventLogger>& ALogger,
                         const host::TCommItemData& AItem, const std::optional<std::string>& AFailure);

} // namespace medidata
