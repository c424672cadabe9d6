/*
 * Runs an XSLT transform over an XML document held in a stream and writes the serialized result
 * back into that stream. The compiled sheet comes from the shared cache and the document is parsed
 * from the stream's bytes. A fresh transform context then gets its own preferences that forbid
 * file and network access before the transform runs. A TErrorCollection lives for the whole call,
 * so any Fail on the way carries the reason libxml2 or libxslt reported. Every library object sits
 * in a TXmlPtr, so each exit, thrown or not, frees them in reverse order of creation.
 */
#include "host/xml/XMLUtils.hpp"

#include "host/xml/detail/StyleSheetCache.hpp"
#include "host/xml/detail/XsltErrors.hpp"

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>

namespace host {

namespace {

using xml::TErrorCollection;

// One deleter for every library type used here: overloading on the pointer type picks the matching
// free call, so TXmlPtr<T> works for each of them.
struct TXmlFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
    void operator()(xsltSecurityPrefs* preferences) const { xsltFreeSecurityPrefs(preferences); }
    void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
    void operator()(xmlChar* text) const { xmlFree(text); }
};
template <typename T> using TXmlPtr = std::unique_ptr<T, TXmlFree>;

// Reading without network, without loading external DTDs and without substituting entities. The document is
// only read by the transform, so short texts may live inside their nodes, which saves an allocation each.
constexpr int SafeParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

// Forbids each of the five file, directory and network options; any option not listed keeps
// libxslt's default.
TXmlPtr<xsltSecurityPrefs> LockedDownPreferences() {
    TXmlPtr<xsltSecurityPrefs> preferences(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
        xsltSetSecurityPrefs(preferences.get(), option, xsltSecurityForbid);
    }
    return preferences;
}

} // namespace

EStyleSheetUnusable::EStyleSheetUnusable(std::string message) : Exception(std::move(message)) {}
EStyleSheetUnusable::~EStyleSheetUnusable() = default;

void TTesselXMLUtils::XSLTTransformWithAltova(TStream& stream, const std::string& styleSheetPath) {
    const TBytes content = StreamToRawByteString(stream);
    // Created before compiling and parsing so that their reports are gathered too; it must outlive
    // every Fail below, which reads what it gathered.
    const TErrorCollection errors;
    const std::shared_ptr<xsltStylesheet> styleSheet = xml::CompiledStyleSheet(styleSheetPath);
    const TXmlPtr<xmlDoc> document(xmlReadMemory(reinterpret_cast<const char*>(content.data()),
                                                 static_cast<int>(content.size()), "document.xml", nullptr,
                                                 SafeParseOptions));
    if (!document) {
        TErrorCollection::Fail("The document to transform with " + styleSheetPath +
                               " is not well-formed XML");
    }
    // Every transform has preferences of its own: the shared sheet carries none.
    const TXmlPtr<xsltSecurityPrefs> preferences = LockedDownPreferences();
    const TXmlPtr<xsltTransformContext> context(xsltNewTransformContext(styleSheet.get(), document.get()));
    if (!context || xsltSetCtxtSecurityPrefs(preferences.get(), context.get()) != 0) {
        TErrorCollection::Fail("The transform with " + styleSheetPath + " cannot be prepared");
    }
    const TXmlPtr<xmlDoc> result(
        xsltApplyStylesheetUser(styleSheet.get(), document.get(), nullptr, nullptr, nullptr, context.get()));
    // Both must hold: a null result and a context that left the OK state each count as a failed
    // transform.
    if (!result || context->state != XSLT_STATE_OK) {
        TErrorCollection::Fail("The transform with " + styleSheetPath + " failed");
    }
    xmlChar* output = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&output, &length, result.get(), styleSheet.get()) != 0) {
        TErrorCollection::Fail("The result of the transform with " + styleSheetPath + " cannot be written");
    }
    // Ownership is taken only here, so the output is freed on every path from now on, including a
    // throw from the stream.
    const TXmlPtr<xmlChar> owned(output);
    // The stream is emptied only once the whole result exists, so any failure above leaves its old
    // content untouched; an empty result leaves it empty.
    stream.SetSize(0);
    if (length > 0) {
        stream.Write(output, static_cast<std::size_t>(length));
    }
    stream.Seek(0, TSeekOrigin::Beginning);
}

} // namespace host
