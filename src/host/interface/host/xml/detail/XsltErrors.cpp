/*
 * Routes libxml2 and libxslt reports into a per-thread string while a TErrorCollection lives, and
 * turns that string into the reason part of thrown exceptions. The libraries are initialised, and
 * libxslt's process-wide hook installed, once per process. Each collection clears this thread's
 * buffer, switches collecting on and installs libxml2's hook for the thread; its destructor undoes
 * both.
 */
#include "host/xml/detail/XsltErrors.hpp"

#include "host/core/Exception.hpp"
#include "host/xml/XMLUtils.hpp"

#include <cstdarg>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>
#include <mutex>

namespace host::xml {

namespace {

// Per thread, so that the one process-wide hook files each report under the thread that raised it.
thread_local bool Collecting = false;
thread_local std::string CollectedErrors;

void CollectError(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (Collecting) {
        // vsnprintf cuts a single report at 1023 characters; longer ones are truncated, not split.
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        CollectedErrors += text;
    } else {
        // What libxslt does without a hook, for reports that come from outside a transform of ours.
        std::vfprintf(stderr, format, arguments);
    }
    va_end(arguments);
}

void PrepareLibrariesOnce() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        xmlInitParser();
        xsltInit();
        xsltSetGenericErrorFunc(nullptr, CollectError);
    });
}

} // namespace

TErrorCollection::TErrorCollection() {
    PrepareLibrariesOnce();
    // Cleared first so that reasons from an earlier collection on this thread do not appear in
    // this one's messages.
    CollectedErrors.clear();
    Collecting = true;
    xmlSetGenericErrorFunc(nullptr, CollectError);
}

TErrorCollection::~TErrorCollection() {
    xmlSetGenericErrorFunc(nullptr, nullptr);
    Collecting = false;
}

namespace {

std::string WithCollectedReason(const std::string& what) {
    std::string reason = CollectedErrors;
    // Only trailing line breaks go; breaks between several reports stay. Example: "cannot be read"
    // with "bad tag\n" collected gives "cannot be read: bad tag".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return what + (reason.empty() ? std::string() : ": " + reason);
}

} // namespace

void TErrorCollection::Fail(const std::string& what) {
    throw Exception(WithCollectedReason(what));
}

void TErrorCollection::FailStyleSheet(const std::string& what) {
    throw EStyleSheetUnusable(WithCollectedReason(what));
}

} // namespace host::xml
