#include "box/_InvoiceModus.hpp"

#include "host/xml/XMLUtils.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_MediPortExceptions.hpp"

#include <optional>

namespace medidata {

namespace {

constexpr const char* InvoiceNamespace = "http://www.forum-datenaustausch.ch/invoice";

// The mode the invoice request names for itself; nothing for a document that is no invoice request.
std::optional<std::string> OwnModus(const host::TBytes& content) {
    const std::optional<host::TXmlRootElement> root = host::TTesselXMLUtils::ReadRootElement(content);
    if (!root || root->NamespaceURI != InvoiceNamespace || root->LocalName != "request") {
        return std::nullopt;
    }
    const auto modus = root->Attributes.find("modus");
    // The schema's default: a request that names no mode is a production invoice.
    return modus == root->Attributes.end() ? std::string("production") : modus->second;
}

} // namespace

std::string ModusName(bool testMode) {
    return testMode ? "test" : "production";
}

void CheckInvoiceModus(const host::INxCommItemData& AItem, int AIndex, const host::TBytes& AContent,
                       bool ATestMode) {
    const std::optional<std::string> own = OwnModus(AContent);
    if (!own || *own == ModusName(ATestMode)) {
        return;
    }
    throw EMediPortAbortException("The invoice of " + AttachmentLabel(AItem, AIndex) +
                                  " is made with modus \"" + *own + "\", but the setting TestMode is " +
                                  (ATestMode ? "on" : "off") + " and sends it as \"" + ModusName(ATestMode) +
                                  "\". Test and production invoices are not mixed: nothing was uploaded. "
                                  "Correct the invoice or the setting.");
}

} // namespace medidata
