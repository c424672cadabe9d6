#pragma once

#include <libxml/tree.h>
#include <memory>
#include <string>
#include <string_view>

namespace simcommon {

struct TXmlDocDeleter {
    void operator()(xmlDoc* document) const noexcept { xmlFreeDoc(document); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocDeleter>;

inline constexpr const char* InvoiceNamespace = "http://www.forum-datenaustausch.ch/invoice";

// Parses XML from the network: no network access, no external DTD or entity, no document type declaration at
// all (invoices never carry one, and refusing it closes the door on entity expansion). Throws
// std::invalid_argument with the parser's message when the text is not acceptable.
TXmlDocPtr ParseUntrustedXml(std::string_view text);

// The first child element of `parent` in the invoice namespace with the local name `name`, or null.
xmlNode* InvoiceChild(const xmlNode* parent, const char* name);
// Follows a path of invoice-namespace child names; null when any step is missing.
xmlNode* InvoicePath(const xmlNode* start, std::initializer_list<const char*> names);
// An attribute's text, empty when absent.
std::string Attribute(const xmlNode* element, const char* name);
bool IsInvoiceElement(const xmlNode* node, const char* name);

} // namespace simcommon
