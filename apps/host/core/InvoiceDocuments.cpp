#include "InvoiceDocuments.hpp"

#include "host/util/Digest.hpp"

#include <array>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <string_view>

namespace hostapp {

namespace {

constexpr const char* InvoiceNamespace = "http://www.forum-datenaustausch.ch/invoice";

struct TDocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using TDocument = std::unique_ptr<xmlDoc, TDocumentFree>;

// No network, no DTD, no entity substituted: an invoice names no outside resource we would want to read.
TDocument ParseSafely(const std::string& xml) {
    return TDocument(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

bool IsInvoiceElement(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           std::string_view(reinterpret_cast<const char*>(node->ns->href)) == InvoiceNamespace &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// The first invoice element of that name, depth first in document order.
const xmlNode* FindElement(const xmlNode* node, std::string_view name) {
    for (; node != nullptr; node = node->next) {
        if (IsInvoiceElement(node, name)) {
            return node;
        }
        if (const xmlNode* found = FindElement(node->children, name)) {
            return found;
        }
    }
    return nullptr;
}

std::string AttributeOf(const xmlNode* node, const char* name) {
    if (node == nullptr) {
        return {};
    }
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool IsBlank(const xmlNode* node) {
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(node) != 0;
}

bool HasElementChild(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

// Indenting between elements carries nothing; the blank text of an element without element children (a
// value of spaces) is kept.
void DropBlanksBetweenElements(xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        const bool betweenElements = HasElementChild(node);
        for (xmlNode* child = node->children; child != nullptr;) {
            xmlNode* next = child->next;
            if (betweenElements && IsBlank(child)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            }
            child = next;
        }
        DropBlanksBetweenElements(node->children);
    }
}

} // namespace

std::optional<TInvoiceHeader> ReadInvoiceHeader(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    TInvoiceHeader header{AttributeOf(FindElement(root, "transport"), "to"),
                          AttributeOf(FindElement(root, "invoice"), "request_id")};
    if (header.Receiver.empty()) {
        return std::nullopt;
    }
    return header;
}

bool IsWellFormedXml(const std::string& xml) {
    return ParseSafely(xml) != nullptr;
}

std::string CanonicalXmlSha256(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return {};
    }
    DropBlanksBetweenElements(xmlDocGetRootElement(document.get()));
    xmlChar* canonical = nullptr;
    const int size = xmlC14NDocDumpMemory(document.get(), nullptr, XML_C14N_1_0, nullptr, 0, &canonical);
    const std::unique_ptr<xmlChar, decltype(xmlFree)> owned(canonical, xmlFree);
    if (size < 0 || canonical == nullptr) {
        return {};
    }
    return host::Sha256Hex(
        std::string_view(reinterpret_cast<const char*>(canonical), static_cast<std::size_t>(size)));
}

std::string ResponseDecision(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return {};
    }
    const xmlNode* body = FindElement(xmlDocGetRootElement(document.get()), "body");
    if (body == nullptr) {
        return {};
    }
    // The decision sits in the body, directly (one form) or inside the kind of payment (the other).
    for (const char* decision : {"rejected", "pending", "accepted", "notification"}) {
        if (FindElement(body->children, decision) != nullptr) {
            return decision;
        }
    }
    return {};
}

std::string ResponderName(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return {};
    }
    const xmlNode* contact = FindElement(xmlDocGetRootElement(document.get()), "contact");
    const xmlNode* name = contact == nullptr ? nullptr : FindElement(contact->children, "companyname");
    if (name == nullptr) {
        return {};
    }
    xmlChar* text = xmlNodeGetContent(name);
    const std::unique_ptr<xmlChar, decltype(xmlFree)> owned(text, xmlFree);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

} // namespace hostapp
