#pragma once

#include "Chromium.hpp"

#include <gtest/gtest.h>
#include <string>

namespace render {

// A fixture of tests/render/fixtures as it stands.
std::string Fixture(const std::string& name);

// The document turned into HTML by the host's XSLT call with the style sheet the host ships.
std::string RenderResponse(const std::string& document);

// A page as the browser showed it.
struct TShownPage {
    std::string Text; // the visible text, white space collapsed
    std::string Dom;  // the document as the browser held it
};

// Writes the page as NAME.html into response-pages/ of the build tree and loads it in one headless Chromium,
// which leaves the screenshot NAME.png beside it, for a person to look at. A browser that fails is a test
// failure; the page is then empty.
TShownPage ShowInBrowser(const std::string& name, const std::string& html);

} // namespace render

// The browser checks need Debian's chromium, which scripts/setup installs.
#define SKIP_WITHOUT_CHROMIUM()                                                                              \
    if (!::render::InstalledChromium()) {                                                                    \
        GTEST_SKIP() << "/usr/bin/chromium is not installed (scripts/setup installs it); the page is not "   \
                        "checked in a browser";                                                              \
    }
