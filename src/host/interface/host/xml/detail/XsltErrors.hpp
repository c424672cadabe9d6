#pragma once

#include <string>

namespace host::xml {

// Collects what libxml2 and libxslt report on this thread while it lives, instead of letting them print to
// the standard error of the host. libxml2 keeps its error hook per thread; libxslt's hook is process-wide, so
// it is installed once and hands every report to the collection of the thread that made it, which lets
// transforms run on several threads at once, each with its own reasons.
class TErrorCollection {
public:
    TErrorCollection();
    ~TErrorCollection();
    TErrorCollection(const TErrorCollection&) = delete;
    TErrorCollection& operator=(const TErrorCollection&) = delete;

    // Throws host::Exception with `what` and the reasons collected so far.
    [[noreturn]] static void Fail(const std::string& what);
    // Throws EStyleSheetUnusable with `what` and the reasons collected so far.
    [[noreturn]] static void FailStyleSheet(const std::string& what);
};

} // namespace host::xml
