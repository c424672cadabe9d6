#include "host/xml/XMLUtils.hpp"
#include "host/xml/detail/XsltErrors.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <memory>

namespace host {

namespace {

struct TReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Neither the network nor an external DTD is reached, no entity is substituted, and libxml2 prints nothing.
constexpr int SafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string Text(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

} // namespace

std::optional<TXmlRootElement> TTesselXMLUtils::ReadRootElement(const TBytes& document) {
    const xml::TErrorCollection errors;
    const std::unique_ptr<xmlTextReader, TReaderFree> reader(
        xmlReaderForMemory(reinterpret_cast<const char*>(document.data()), static_cast<int>(document.size()),
                           "document.xml", nullptr, SafeParseOptions));
    if (!reader) {
        return std::nullopt;
    }
    // What comes before the root (declaration, comments, a document type) is passed over.
    int read = 0;
    while ((read = xmlTextReaderRead(reader.get())) == 1 &&
           xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) {
    }
    if (read != 1) {
        return std::nullopt;
    }
    TXmlRootElement root{Text(xmlTextReaderConstNamespaceUri(reader.get())),
                         Text(xmlTextReaderConstLocalName(reader.get())),
                         {}};
    while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1) {
        root.Attributes.emplace(Text(xmlTextReaderConstName(reader.get())),
                                Text(xmlTextReaderConstValue(reader.get())));
    }
    return root;
}

} // namespace host
