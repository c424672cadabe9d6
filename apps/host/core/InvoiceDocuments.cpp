/*
 * Reads invoice and response XML with libxml2. Each public function parses the text afresh through
 * ParseSafely, the document owned by a unique_ptr that frees it, and returns an empty value or
 * nullopt when parsing fails. Elements are matched by local name in the invoice namespace only and
 * searched depth first, so the first match in document order wins. CanonicalXmlSha256 strips blank
 * text between elements, canonicalises with C14N 1.0 without comments and hashes the result.
 */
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

// An element in any other namespace, or in none, never matches IsInvoiceElement.
constexpr const char* InvoiceNamespace = "http://www.forum-datenaustausch.ch/invoice";

struct TDocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using TDocument = std::unique_ptr<xmlDoc, TDocumentFree>;

// No network, no DTD, no entity substituted: an invoice names no outside resource we would want to read.
TDocument ParseSafely(const std::string& xml) {
    // NOERROR and NOWARNING keep libxml2 from printing diagnostics; a text that does not parse
    // yields a null document.
    return TDocument(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The namespace URI is compared, not the prefix, so a prefixed element and one in the default
// namespace both match.
bool IsInvoiceElement(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           std::string_view(reinterpret_cast<const char*>(node->ns->href)) == InvoiceNamespace &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// The first invoice element of that name, depth first in document order.
const xmlNode* FindElement(const xmlNode* node, std::string_view name) {
    // Searches each sibling, then its children, before moving on to the next sibling; given the
    // root, the root itself is checked first.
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
    // xmlGetProp returns a copy the caller must free; a missing attribute and an empty one both
    // give an empty string.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool IsBlank(const xmlNode* node) {
    // Only text nodes that hold nothing but whitespace count as blank.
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
        // Decided per element: in <a> <b/> </a> the blank text goes, in <v>   </v> the spaces
        // stay.
        const bool betweenElements = HasElementChild(node);
        for (xmlNode* child = node->children; child != nullptr;) {
            // The next sibling is read first, because the child may be freed below.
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

std::string TextOf(const xmlNode* node) {
    if (node == nullptr) {
        return {};
    }
    xmlChar* text = xmlNodeGetContent(node);
    // xmlNodeGetContent joins all descendant text into a buffer the caller owns; the unique_ptr
    // frees it on return.
    const std::unique_ptr<xmlChar, decltype(xmlFree)> owned(text, xmlFree);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

const xmlNode* FindIn(const xmlNode* parent, std::string_view name) {
    return parent == nullptr ? nullptr : FindElement(parent->children, name);
}

std::string PersonName(const xmlNode* person) {
    const std::string family = TextOf(FindIn(person, "familyname"));
    const std::string given = TextOf(FindIn(person, "givenname"));
    // A space goes between the names only when both are present: "Muster" and "Anna" give "Muster
    // Anna", a missing given name gives "Muster".
    return family.empty() || given.empty() ? family + given : family + " " + given;
}

// The party's company name, or its person's name.
std::string PartyName(const xmlNode* party) {
    // A missing company gives an empty name, since FindIn on null yields null and TextOf on null
    // yields empty, and the person's name is used instead.
    const std::string company = TextOf(FindIn(FindIn(party, "company"), "companyname"));
    return company.empty() ? PersonName(FindIn(party, "person")) : company;
}

// The party of the body that the GLN names, in either form of the schema (ean_party or gln).
const xmlNode* PartyWithGln(const xmlNode* node, const std::string& gln) {
    // An empty GLN ends the search at once, so an empty "to" matches no party. A match needs one
    // of the two attributes equal to the GLN and a company or person inside; any namespace is
    // accepted.
    for (; node != nullptr && !gln.empty(); node = node->next) {
        if (node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
            (AttributeOf(node, "ean_party") == gln || AttributeOf(node, "gln") == gln) &&
            (FindIn(node, "company") != nullptr || FindIn(node, "person") != nullptr)) {
            return node;
        }
        if (const xmlNode* found = PartyWithGln(node->children, gln)) {
            return found;
        }
    }
    return nullptr;
}

std::string DecisionIn(const xmlNode* body) {
    // The order decides when several are present: rejected wins over pending and pending over
    // accepted. FindIn searches all of the body's descendants, so a decision nested in the kind of
    // payment is found.
    for (const char* decision : {"rejected", "pending", "accepted", "notification"}) {
        if (FindIn(body, decision) != nullptr) {
            return decision;
        }
    }
    return {};
}

} // namespace

std::optional<TInvoiceHeader> ReadInvoiceHeader(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    // A missing transport or invoice element gives empty attributes; only an empty receiver
    // rejects the header, and an empty bill number is accepted.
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
    // Blank text is dropped before canonicalising because C14N keeps whitespace text, and
    // indenting would otherwise change the hash.
    DropBlanksBetweenElements(xmlDocGetRootElement(document.get()));
    xmlChar* canonical = nullptr;
    // A null node set means the whole document, and 0 excludes comments; libxml2 allocates the
    // buffer, and owned frees it.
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
    // The decision sits in the body, directly (one form) or inside the kind of payment (the other).
    return DecisionIn(FindElement(xmlDocGetRootElement(document.get()), "body"));
}

std::string ResponderName(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return {};
    }
    // The first contact anywhere in the document, not only inside the body.
    const xmlNode* contact = FindElement(xmlDocGetRootElement(document.get()), "contact");
    return TextOf(FindIn(contact, "companyname"));
}

TDocumentFacts ReadDocumentFacts(const std::string& xml) {
    const TDocument document = ParseSafely(xml);
    if (!document) {
        return {};
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    const xmlNode* body = FindElement(root, "body");
    TDocumentFacts facts;
    facts.Language = AttributeOf(root, "language");
    facts.BillNumber = AttributeOf(FindElement(root, "invoice"), "request_id");
    facts.Patient = PersonName(FindIn(FindIn(body, "patient"), "person"));
    facts.Amount = AttributeOf(FindIn(body, "balance"), "amount");
    facts.Decision = DecisionIn(body);
    const xmlNode* transport = FindElement(root, "transport");
    // A response names whoever answered as its contact; an invoice goes to the party its transport names.
    const xmlNode* contact = FindIn(body, "contact");
    const xmlNode* counterpart =
        contact != nullptr ? contact : PartyWithGln(body, AttributeOf(transport, "to"));
    facts.Counterpart = PartyName(counterpart != nullptr ? counterpart : FindIn(body, "insurance"));
    return facts;
}

std::string ResponseSubject(const TDocumentFacts& facts, const std::string& storedSubject) {
    if (facts.BillNumber.empty()) {
        return storedSubject;
    }
    // French and Italian have their own wording; any other language, an empty one included, gets
    // German. BillNumber "4711" in "it" gives "Risposta alla fattura n. 4711".
    const std::string_view words = facts.Language == "fr"   ? "Réponse à la facture n° "
                                   : facts.Language == "it" ? "Risposta alla fattura n. "
                                                            : "Rechnungsantwort R-Nr. ";
    return std::string(words) + facts.BillNumber;
}

} // namespace hostapp
