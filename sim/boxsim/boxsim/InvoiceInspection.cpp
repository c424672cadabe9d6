/*
 * Parses an uploaded invoice and collects content problems without refusing the upload. Only a
 * root that is not a request element throws. A missing transport, a missing endpoint, a receiver
 * mismatch, a missing request_id or a missing body is added to Problems instead.
 */
#include "boxsim/InvoiceInspection.hpp"

#include "simcommon/SafeXml.hpp"

#include <stdexcept>

namespace boxsim {

namespace {

void CheckTransport(const xmlNode* root, const std::string& receiver, TInvoiceInspection& inspection) {
    const xmlNode* transport = simcommon::InvoicePath(root, {"processing", "transport"});
    if (!transport) {
        inspection.Problems.push_back("processing/transport is missing");
        return;
    }
    const std::string from = simcommon::Attribute(transport, "from");
    const std::string to = simcommon::Attribute(transport, "to");
    if (from.empty() || to.empty()) {
        inspection.Problems.push_back("transport needs both from and to");
    } else if (!IsPlaceholderGln(receiver) && to != receiver) {
        // The message names both values, so a test can see which side disagreed.
        inspection.Problems.push_back("transport to " + to + " differs from the upload's receiver " +
                                      receiver);
    }
}

void CheckPayload(const xmlNode* root, TInvoiceInspection& inspection) {
    const xmlNode* payload = simcommon::InvoiceChild(root, "payload");
    const xmlNode* invoice = simcommon::InvoiceChild(payload, "invoice");
    if (simcommon::Attribute(invoice, "request_id").empty()) {
        inspection.Problems.push_back("payload/invoice with a request_id is missing");
    }
    if (!simcommon::InvoiceChild(payload, "body")) {
        inspection.Problems.push_back("payload/body is missing");
    }
}

} // namespace

bool IsPlaceholderGln(const std::string& gln) {
    return gln == "2000000000008" || gln == "0000000000000";
}

TInvoiceInspection InspectInvoice(std::string_view invoice, const std::string& receiver) {
    const simcommon::TXmlDocPtr document = simcommon::ParseUntrustedXml(invoice);
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!simcommon::IsInvoiceElement(root, "request")) {
        throw std::invalid_argument(
            std::string("not a generalInvoiceRequest: the root must be <request> in ") +
            simcommon::InvoiceNamespace);
    }
    TInvoiceInspection inspection;
    // Both checks run on every inspection, so one upload can collect several problems: transport
    // ones first, then payload ones.
    CheckTransport(root, receiver, inspection);
    CheckPayload(root, inspection);
    return inspection;
}

} // namespace boxsim
