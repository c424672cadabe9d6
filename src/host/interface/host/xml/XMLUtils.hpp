#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"

#include <map>
#include <optional>
#include <string>

namespace host {

// A style sheet that cannot be read or compiled (missing, unreadable, no XSLT): the installation is broken,
// whatever the document to transform.
class HOST_API EStyleSheetUnusable : public Exception {
public:
    explicit EStyleSheetUnusable(std::string message);
    ~EStyleSheetUnusable() override;
};

// The root element of an XML document: its namespace, its local name and its attributes (namespace
// declarations among them) by their names as written, with the values as written: a schema's default values
// are not filled in.
struct HOST_API TXmlRootElement {
    std::string NamespaceURI;
    std::string LocalName;
    std::map<std::string, std::string> Attributes;
};

class HOST_API TTesselXMLUtils {
public:
    // Replaces the stream's whole content, an XML document, with what the style sheet makes of it, and leaves
    // the stream at its start. The document and the style sheet are read without network access and without
    // external DTDs or entities; the style sheet may neither read nor write files nor use the network. A
    // style sheet that cannot be read or compiled raises EStyleSheetUnusable; a document that is not XML and
    // a failing transform raise host::Exception; both with libxml2's reason, the stream left as it was.
    static void XSLTTransformWithAltova(TStream& stream, const std::string& styleSheetPath);

    // The document's root element, read from its start alone: the parser stops with the root's start tag and
    // the little it reads ahead, so a large document costs no more than a small one and what lies beyond is
    // not checked. Nothing when the document does not begin as XML. Read without network access, external
    // DTDs or entity substitution.
    static std::optional<TXmlRootElement> ReadRootElement(const TBytes& document);
};

} // namespace host
