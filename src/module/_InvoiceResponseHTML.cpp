/*
 * Turns an invoice response into the item's HTML body: the bytes are wrapped in a memory stream,
 * transformed with the style sheet in the MediPort folder beside the executable, and the stream is
 * then read back as the body text.
 */
#include "module/_InvoiceResponseHTML.hpp"

#include "host/core/Stream.hpp"
#include "host/platform/Platform.hpp"
#include "host/xml/XMLUtils.hpp"

namespace medidata {

void TransformResponseToHTML(const host::TBytes& ADocument, host::TCommItemData& AItem) {
    host::TMemoryStream stream(ADocument);
    const std::filesystem::path styleSheet =
        host::platform::ExecutablePath().parent_path() / "MediPort" / "InvoiceResponseToHTML.xslt";
    host::TTesselXMLUtils::XSLTTransformWithAltova(stream, styleSheet.string());
    AItem.BodyFormat = host::cbfHTML;
    AItem.Body = host::StringOf(host::StreamToRawByteString(stream));
}

} // namespace medidata
