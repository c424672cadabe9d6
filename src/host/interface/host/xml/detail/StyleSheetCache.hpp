#pragma once

#include <libxslt/xsltInternals.h>
#include <memory>
#include <string>

namespace host::xml {

// The compiled style sheet at `path`, compiled once per process and again only when the file's modification
// time or size changed. A compiled sheet is only read by transforms, each with its own transform context, so
// threads share it; one that a newer compile replaced lives on until its last transform ends. A sheet that
// cannot be read or compiled raises EStyleSheetUnusable with libxml2's reason every time it is asked for, and
// is not kept. Call it with a TErrorCollection alive on this thread.
std::shared_ptr<xsltStylesheet> CompiledStyleSheet(const std::string& path);

} // namespace host::xml
