#pragma once

#include <string>

namespace render {

// How wide a page lays out in a browser window, in CSS pixels.
struct TLaidOutWidth {
    int Page = -1;   // the document's scroll width: what a reader must scroll across
    int Window = -1; // the window's inner width
};

// Lays the page out in one headless Chromium whose window is `windowWidth` pixels wide. The page has no
// script of its own; the browser loads a copy with one measuring script at the end of its body that writes
// both widths into the document, which the browser's DOM dump then shows. A browser that fails is a test
// failure; both widths are then -1.
TLaidOutWidth LaidOutWidth(const std::string& html, int windowWidth);

} // namespace render
