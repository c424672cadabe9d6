#pragma once

#include "host/core/Bytes.hpp"
#include "host/items/CommItem.hpp"
#include "host/log/EventLogger.hpp"

#include <memory>
#include <optional>
#include <string>

namespace medidata {

// Renders an invoice response as the item's HTML body with the style sheet beside the host program
// ("MediPort/InvoiceResponseToHTML.xslt"), or else with the one of an installed tree
// ("../share/medidata-host/MediPort/InvoiceResponseToHTML.xslt" from the program's folder). A response that
// cannot be rendered (no XML, a missing or broken style sheet) is a response all the same: its body then says
// in plain text that and why it could not be shown, and the reason is returned for the event log.
std::optional<std::string> TransformResponseToHTML(const host::TBytes& ADocument, host::TCommItemData& AItem);

// Logs a rendering failure that TransformResponseToHTML returned, naming the item.
void LogRenderingFailure(const std::shared_ptr<host::ITesselEventLogger>& ALogger,
                         const host::TCommItemData& AItem, const std::optional<std::string>& AFailure);

} // namespace medidata
