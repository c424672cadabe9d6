/*
 * Helpers shared by the browser-based render tests. They read a fixture, turn it into HTML with
 * the host's XSLT call and the shipped style sheet, and load the HTML in headless Chromium. The
 * result is the page's visible text and DOM, with the page and a screenshot left in response-pages
 * for people to look at.
 */
#include "ResponsePages.hpp"

#include "HtmlPage.hpp"
#include "TestSupport.hpp"
#include "host/xml/XMLUtils.hpp"

#include <filesystem>

namespace render {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    const fs::path path = fs::path(MEDIDATA_RENDER_FIXTURES) / name;
    // A missing fixture throws rather than returning empty text, so a misspelled name cannot pass
    // as an empty document.
    if (!fs::exists(path)) {
        throw std::runtime_error("no fixture " + path.string());
    }
    return host::test::ReadTextFile(path);
}

std::string RenderResponse(const std::string& document) {
    // The transform reads the document from this stream and leaves its HTML in the same stream,
    // which is then read back as bytes.
    host::TMemoryStream stream(host::BytesOf(document));
    host::TTesselXMLUtils::XSLTTransformWithAltova(stream, MEDIDATA_STYLE_SHEET);
    return host::StringOf(host::StreamToRawByteString(stream));
}

TShownPage ShowInBrowser(const std::string& name, const std::string& html) {
    const fs::path folder{MEDIDATA_RESPONSE_PAGES};
    fs::create_directories(folder);
    const fs::path page = folder / (name + ".html");
    const fs::path screenshot = folder / (name + ".png");
    // Any old screenshot is removed first, so the existence check below proves that this run wrote
    // one.
    fs::remove(screenshot);
    host::test::WriteTextFile(page, html);

    const host::test::TTempDir profile;
    const TBrowserRun run = LoadInChromium(InstalledChromium().value(), page, screenshot, profile.Path());
    if (run.ExitCode != 0 || run.Dom.empty()) {
        ADD_FAILURE() << "chromium ended with " << run.ExitCode << " on " << page << ":\n" << run.Errors;
        return {};
    }
    EXPECT_TRUE(fs::exists(screenshot)) << "no screenshot of " << page << ":\n" << run.Errors;
    // The visible text is taken from the browser's DOM, not from the HTML passed in, so it
    // reflects what the browser actually built.
    return {VisibleText(run.Dom), run.Dom};
}

} // namespace render
