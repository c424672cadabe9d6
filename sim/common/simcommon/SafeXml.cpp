/*
 * Parses XML that comes from outside with libxml2 and walks it by namespace. ParseUntrustedXml
 * returns a document only when it is well formed and has no document type declaration.
 * InvoiceChild, InvoicePath and Attribute then read that document, each accepting a null node and
 * returning null or an empty string.
 */
#include "simcommon/SafeXml.hpp"

#include <cstring>
#include <libxml/parser.h>
#include <stdexcept>

namespace simcommon {

namespace {

struct TParserContextDeleter {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};

std::string ParserMessage(const xmlParserCtxt* context) {
    // The result reads "line N: message", with trailing newlines and spaces trimmed.
    std::string message = context->lastError.message ? context->lastError.message : "not well-formed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return "line " + std::to_string(context->lastError.line) + ": " + message;
}

} // namespace

TXmlDocPtr ParseUntrustedXml(std::string_view text) {
    std::unique_ptr<xmlParserCtxt, TParserContextDeleter> context{xmlNewParserCtxt()};
    if (!context) {
        throw std::bad_alloc();
    }
    // NONET forbids network loads, and NOERROR and NOWARNING keep libxml2 from printing; the error
    // is taken from the context instead.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    TXmlDocPtr document{xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()),
                                          "invoice.xml", nullptr, options)};
    if (!document || !context->wellFormed) {
        throw std::invalid_argument(ParserMessage(context.get()));
    }
    // Any DOCTYPE, internal or external, is refused, so no entity declarations reach the reader.
    if (document->intSubset || document->extSubset) {
        throw std::invalid_argument("document type declarations are not accepted");
    }
    return document;
}

bool IsInvoiceElement(const xmlNode* node, const char* name) {
    // Unqualified elements, and elements of any other namespace, never match whatever their name.
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), InvoiceNamespace) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

xmlNode* InvoiceChild(const xmlNode* parent, const char* name) {
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (IsInvoiceElement(child, name)) {
            return child;
        }
    }
    return nullptr;
}

xmlNode* InvoicePath(const xmlNode* start, std::initializer_list<const char*> names) {
    const xmlNode* current = start;
    for (const char* name : names) {
        // A missing step makes every later step, and so the result, null.
        current = InvoiceChild(current, name);
    }
    return const_cast<xmlNode*>(current);
}

std::string Attribute(const xmlNode* element, const char* name) {
    if (!element) {
        return {};
    }
    // Reads an attribute without a namespace; a missing attribute and an empty one both give "".
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

} // namespace simcommon
