#include "module/_InvoiceResponseHTML.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"
#include "host/platform/Platform.hpp"
#include "host/xml/XMLUtils.hpp"

namespace medidata {

std::optional<std::string> TransformResponseToHTML(const host::TBytes& ADocument,
                                                   host::TCommItemData& AItem) {
    host::TMemoryStream stream(ADocument);
    const std::filesystem::path styleSheet =
        host::platform::ExecutablePath().parent_path() / "MediPort" / "InvoiceResponseToHTML.xslt";
    try {
        host::TTesselXMLUtils::XSLTTransformWithAltova(stream, styleSheet.string());
    } catch (const host::Exception& error) {
        AItem.BodyFormat = host::cbfPlainText;
        AItem.Body = "Die Rechnungsantwort kann nicht als Seite dargestellt werden; das Dokument liegt als "
                     "Anhang bei.\r\nGrund: " +
                     error.Message();
        return error.Message();
    }
    AItem.BodyFormat = host::cbfHTML;
    AItem.Body = host::StringOf(host::StreamToRawByteString(stream));
    return std::nullopt;
}

void LogRenderingFailure(const std::shared_ptr<host::ITesselEventLogger>& ALogger,
                         const host::TCommItemData& AItem, const std::optional<std::string>& AFailure) {
    if (AFailure && ALogger) {
        ALogger->Log(AItem.Subject +
                         ": the response was stored, but it cannot be shown as a page: " + *AFailure,
                     host::elkWarning, true, false);
    }
}

} // namespace medidata
