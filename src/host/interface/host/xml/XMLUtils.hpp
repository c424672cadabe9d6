#pragma once

#include "host/core/Api.hpp"
#include "host/core/Stream.hpp"

#include <string>

namespace host {

class HOST_API TTesselXMLUtils {
public:
    // Replaces the stream's whole content, an XML document, with what the style sheet makes of it, and leaves
    // the stream at its start. The document and the style sheet are read without network access and without
    // external DTDs or entities; the style sheet may neither read nor write files nor use the network. A
    // missing or invalid style sheet, a document that is not XML and a failing transform raise
    // host::Exception with libxml2's reason; the stream is then left as it was.
    static void XSLTTransformWithAltova(TStream& stream, const std::string& styleSheetPath);
};

} // namespace host
