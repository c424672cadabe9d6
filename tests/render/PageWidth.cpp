/*
 * Measures how wide a page lays out. A measuring script is inserted into a copy of the page, the
 * copy is loaded in Chromium at the window width asked for, and the two numbers the script wrote
 * as data attributes are read back from the DOM dump.
 */
#include "PageWidth.hpp"

#include "Chromium.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace render {

namespace {

constexpr const char* MeasuringScript =
    "<script>document.documentElement.dataset.pageWidth = document.documentElement.scrollWidth;"
    "document.documentElement.dataset.windowWidth = window.innerWidth;</script>";

// The script goes just before the last </body>, after all body content; a page without </body>
// gets it appended at the very end.
std::string WithMeasuringScript(std::string html) {
    const std::size_t bodyEnd = html.rfind("</body>");
    html.insert(bodyEnd == std::string::npos ? html.size() : bodyEnd, MeasuringScript);
    return html;
}

int Attribute(const std::string& dom, const std::string& name) {
    std::smatch match;
    // dataset.pageWidth appears in the dump as data-page-width="N", which this captures; a missing
    // attribute is a failure and yields -1.
    if (std::regex_search(dom, match, std::regex{name + "=\"([0-9]+)\""})) {
        return std::stoi(match[1].str());
    }
    ADD_FAILURE() << "the measuring script wrote no " << name;
    return -1;
}

} // namespace

TLaidOutWidth LaidOutWidth(const std::string& html, int windowWidth) {
    // The page copy and the browser profile share one temporary folder.
    const host::test::TTempDir folder;
    const std::string page = folder.File("measured.html");
    host::test::WriteTextFile(page, WithMeasuringScript(html));
    const TBrowserRun run =
        DumpDomInChromium(InstalledChromium().value(), page, folder.File("profile"), windowWidth);
    if (run.ExitCode != 0 || run.Dom.empty()) {
        ADD_FAILURE() << "chromium ended with " << run.ExitCode << " on " << page << ":\n" << run.Errors;
        return {};
    }
    return {Attribute(run.Dom, "data-page-width"), Attribute(run.Dom, "data-window-width")};
}

} // namespace render
