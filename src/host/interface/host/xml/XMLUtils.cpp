#include "host/xml/XMLUtils.hpp"

#include "host/core/Exception.hpp"

#include <cstdarg>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>

namespace host {

namespace {

struct TXmlFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
    void operator()(xsltStylesheet* styleSheet) const { xsltFreeStylesheet(styleSheet); }
    void operator()(xsltSecurityPrefs* preferences) const { xsltFreeSecurityPrefs(preferences); }
    void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
    void operator()(xmlChar* text) const { xmlFree(text); }
};
template <typename T> using TXmlPtr = std::unique_ptr<T, TXmlFree>;

// Reading without network, without loading external DTDs and without substituting entities.
constexpr int SafeParseOptions = XML_PARSE_NONET;

// Collects what libxml2 and libxslt report while one transform runs on this thread, instead of letting them
// print to the standard error of the host.
thread_local std::string CollectedErrors;

void CollectError(void*, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    CollectedErrors += text;
}

class TErrorCollection {
public:
    TErrorCollection() {
        CollectedErrors.clear();
        xmlSetGenericErrorFunc(nullptr, CollectError);
        xsltSetGenericErrorFunc(nullptr, CollectError);
    }
    ~TErrorCollection() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    TErrorCollection(const TErrorCollection&) = delete;
    TErrorCollection& operator=(const TErrorCollection&) = delete;

    [[noreturn]] static void Fail(const std::string& what) {
        std::string reason = CollectedErrors;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
            reason.pop_back();
        }
        throw Exception(what + (reason.empty() ? std::string() : ": " + reason));
    }
};

TXmlPtr<xsltSecurityPrefs> LockedDownPreferences() {
    TXmlPtr<xsltSecurityPrefs> preferences(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
        xsltSetSecurityPrefs(preferences.get(), option, xsltSecurityForbid);
    }
    return preferences;
}

TXmlPtr<xsltStylesheet> LoadStyleSheet(const std::string& path) {
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, SafeParseOptions);
    if (!document) {
        TErrorCollection::Fail("The style sheet " + path + " cannot be read");
    }
    // On success the style sheet owns the document it was made from.
    TXmlPtr<xsltStylesheet> styleSheet(xsltParseStylesheetDoc(document));
    if (!styleSheet) {
        xmlFreeDoc(document);
        TErrorCollection::Fail("The style sheet " + path + " is not a valid XSLT style sheet");
    }
    return styleSheet;
}

} // namespace

void TTesselXMLUtils::XSLTTransformWithAltova(TStream& stream, const std::string& styleSheetPath) {
    const TBytes content = StreamToRawByteString(stream);
    // libxslt's error hook is process-wide: one transform at a time keeps each one's reasons its own.
    static std::mutex transformMutex;
    const std::lock_guard lock(transformMutex);
    const TErrorCollection errors;
    const TXmlPtr<xsltStylesheet> styleSheet = LoadStyleSheet(styleSheetPath);
    const TXmlPtr<xmlDoc> document(xmlReadMemory(reinterpret_cast<const char*>(content.data()),
                                                 static_cast<int>(content.size()), "document.xml", nullptr,
                                                 SafeParseOptions));
    if (!document) {
        TErrorCollection::Fail("The document to transform with " + styleSheetPath +
                               " is not well-formed XML");
    }
    const TXmlPtr<xsltSecurityPrefs> preferences = LockedDownPreferences();
    const TXmlPtr<xsltTransformContext> context(xsltNewTransformContext(styleSheet.get(), document.get()));
    if (!context || xsltSetCtxtSecurityPrefs(preferences.get(), context.get()) != 0) {
        TErrorCollection::Fail("The transform with " + styleSheetPath + " cannot be prepared");
    }
    const TXmlPtr<xmlDoc> result(
        xsltApplyStylesheetUser(styleSheet.get(), document.get(), nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK) {
        TErrorCollection::Fail("The transform with " + styleSheetPath + " failed");
    }
    xmlChar* output = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&output, &length, result.get(), styleSheet.get()) != 0) {
        TErrorCollection::Fail("The result of the transform with " + styleSheetPath + " cannot be written");
    }
    const TXmlPtr<xmlChar> owned(output);
    stream.SetSize(0);
    if (length > 0) {
        stream.Write(output, static_cast<std::size_t>(length));
    }
    stream.Seek(0, TSeekOrigin::Beginning);
}

} // namespace host
