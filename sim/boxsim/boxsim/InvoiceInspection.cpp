#include "boxsim/InvoiceInspection.hpp"

#include "simcommon/SafeXml.hpp"

#include <stdexcept>

namespace boxsim {

namespace {

void CheckTransport(const xmlNode* root, const std::string& receiver, TInvoiceInspection& inspection) {
    const xmlNode* transport = InvoicePath(root, {"processing", "transport"});
    if (!transport) {
        inspection.Problems.push_back("processing/transport is missing");
        return;
    }
    const std::string from = Attribute(transport, "from");
    const std::string to = Attribute(transport, "to");
    if (from.empty() || to.empty()) {
        inspection.Problems.push_back("transport needs both from and to");
    } else if (!IsPlaceholderGln(receiver) && to != receiver) {
        inspection.Problems.push_back("transport to " + to + " differs from the upload's receiver " +
                                      receiver);
    }
}

void CheckPayload(const xmlNode* root, TInvoiceInspection& inspection) {
    const xmlNode* payload = InvoiceChild(root, "payload");
    const xmlNode* invoice = InvoiceChild(payload, "invoice");
    if (Attribute(invoice, "request_id").empty()) {
        inspection.Problems.push_back("payload/invoice with a request_id is missing");
    }
    if (!InvoiceChild(payload, "body")) {
        inspection.Problems.push_back("payload/body is missing");
    }
}

} // namespace

bool IsPlaceholderGln(const std::string& gln) {
    return gln == "2000000000008" || gln == "0000000000000";
}

TInvoiceInspection InspectInvoice(std::string_view invoice, const std::string& receiver) {
    const TXmlDocPtr document = ParseUntrustedXml(invoice);
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!IsInvoiceElement(root, "request")) {
        throw std::invalid_argument(
            std::string("not a generalInvoiceRequest: the root must be <request> in ") + InvoiceNamespace);
    }
    TInvoiceInspection inspection;
    CheckTransport(root, receiver, inspection);
    CheckPayload(root, inspection);
    return inspection;
}

} // namespace boxsim
