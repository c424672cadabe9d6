/*
 * Turns a stored invoice response into the body of a host item by running the style sheet over it.
 * A broken installation raises, while a document that cannot be rendered falls back to a
 * plain-text body. The returned reason is meant for LogRenderingFailure, and
 * ExplainUnusableStyleSheet rewrites the raised error for the retrieval that stops.
 */
#include "module/_InvoiceResponseHTML.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"
#include "host/platform/Platform.hpp"
#include "host/xml/XMLUtils.hpp"

#include <array>
#include <filesystem>
#include <system_error>

namespace medidata {

namespace {

// The style sheet beside the host program comes first (the build tree, and a practice's own sheet); then the
// one of an installed tree, <prefix>/share/medidata-host/MediPort beside <prefix>/bin. A sheet found in
// neither place is named in both.
std::filesystem::path ResponseStyleSheet() {
    const std::filesystem::path programFolder = host::platform::ExecutablePath().parent_path();
    const std::array<std::filesystem::path, 2> places{
        programFolder / "MediPort" / "InvoiceResponseToHTML.xslt",
        programFolder.parent_path() / "share" / "medidata-host" / "MediPort" / "InvoiceResponseToHTML.xslt"};
    for (const auto& place : places) {
        // The error_code overload keeps an unreadable place from throwing; such a place counts as
        // not found, and the next place is tried.
        std::error_code error;
        if (std::filesystem::is_regular_file(place, error)) {
            return place;
        }
    }
    throw host::EStyleSheetUnusable("The style sheet is neither at " + places[0].string() + " nor at " +
                                    places[1].string());
}

} // namespace

std::optional<std::string> TransformResponseToHTML(const host::TBytes& ADocument,
                                                   host::TCommItemData& AItem) {
    host::TMemoryStream stream(ADocument);
    try {
        // The sheet is looked up on every call, inside the try; the transform leaves its result in
        // the same stream, which is read out as the body below.
        host::TTesselXMLUtils::XSLTTransformWithAltova(stream, ResponseStyleSheet().string());
    } catch (const host::EStyleSheetUnusable&) {
        // Rethrown unchanged: a missing or broken sheet must stop the retrieval, not become a
        // plain-text body.
        throw;
    } catch (const host::Exception& error) {
        AItem.BodyFormat = host::cbfPlainText;
        AItem.Body = "Die Rechnungsantwort kann nicht als Seite dargestellt werden; das Dokument liegt als "
                     "Anhang bei.\r\nGrund: " +
                     error.Message();
        // The same reason goes into the body and back to the caller; nullopt below means the page
        // rendered.
        return error.Message();
    }
    AItem.BodyFormat = host::cbfHTML;
    AItem.Body = host::StringOf(host::StreamToRawByteString(stream));
    return std::nullopt;
}

void ExplainUnusableStyleSheet(host::EStyleSheetUnusable& AError, const std::string& AKeeper) {
    // The message is rewritten in place on the caller's object, which keeps its type.
    AError.SetMessage("No invoice response was taken in; " + AKeeper +
                      " keeps them until the response style sheet is repaired (reinstall the program): " +
                      AError.Message());
}

void LogRenderingFailure(const std::shared_ptr<host::ITesselEventLogger>& ALogger,
                         const host::TCommItemData& AItem, const std::optional<std::string>& AFailure) {
    // Nothing is logged when rendering succeeded or when no logger is given.
    if (AFailure && ALogger) {
        ALogger->Log(AItem.Subject +
                         ": the response was stored, but it cannot be shown as a page: " + *AFailure,
                     host::elkWarning, true, false);
    }
}

} // namespace medidata
