/*
 * Wraps one libxml2 document whose root, and every element made through Add or AddText, sits in
 * the invoice namespace under the prefix "invoice". The document owns every node, so node pointers
 * handed out stay valid only while the builder lives. Text serializes the whole tree.
 */
#include "simcommon/XmlBuilder.hpp"

#include <stdexcept>

namespace simcommon {

namespace {

const xmlChar* Chars(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

} // namespace

TXmlBuilder::TXmlBuilder(const char* rootName) : FDocument(xmlNewDoc(Chars("1.0"))) {
    if (!FDocument) {
        throw std::bad_alloc();
    }
    FRoot = xmlNewDocNode(FDocument.get(), nullptr, Chars(rootName), nullptr);
    xmlDocSetRootElement(FDocument.get(), FRoot);
    FNamespace = xmlNewNs(FRoot, Chars(InvoiceNamespace), Chars("invoice"));
    xmlSetNs(FRoot, FNamespace);
}

xmlNode* TXmlBuilder::Add(xmlNode* parent, const char* name) {
    return xmlNewChild(parent, FNamespace, Chars(name), nullptr);
}

// xmlNewTextChild escapes the text, so characters such as < or & in it come out as entities rather
// than as markup.
xmlNode* TXmlBuilder::AddText(xmlNode* parent, const char* name, const std::string& text) {
    return xmlNewTextChild(parent, FNamespace, Chars(name), Chars(text.c_str()));
}

void TXmlBuilder::Set(xmlNode* element, const char* name, const std::string& value) {
    if (!value.empty()) {
        xmlSetProp(element, Chars(name), Chars(value.c_str()));
    }
}

// Serializes as indented UTF-8 with an XML declaration; libxml2 allocates the buffer, which is
// copied into the string and then released with xmlFree.
std::string TXmlBuilder::Text() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(FDocument.get(), &buffer, &size, "UTF-8", 1);
    std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return text;
}

} // namespace simcommon
