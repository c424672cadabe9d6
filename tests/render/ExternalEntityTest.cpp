/*
 * Checks that an answer whose DTD declares outside entities leaks nothing into the rendered page
 * and reaches out nowhere. One entity points at a local file holding the marker, the other at a
 * loopback URL. SetUp writes that file, and Document fills both placeholders into the fixture
 * text. Each test then checks the result for the marker and asks the listener whether anything
 * connected, first for the transform alone and then for Chromium showing its output.
 */
#include "HtmlPage.hpp"
#include "LoopbackListener.hpp"
#include "ResponsePages.hpp"
#include "TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace render {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* Marker = "MARKER-5f1c9e secret of this machine";

// The search resumes after the inserted text, so text brought in by `to` is never searched again.
// For example, "@A@x@A@" with "@A@" replaced by "y" gives "yxy".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// An answer whose DTD points at a file holding the marker and at a loopback port that no one may connect to.
class HostileResponse : public testing::Test {
protected:
    void SetUp() override { host::test::WriteTextFile(FFolder.File("secret.txt"), Marker); }

    std::string Document() const {
        const std::string withFile = ReplaceAll(Fixture("response-external-entities.xml"), "@FILE_URL@",
                                                "file://" + FFolder.File("secret.txt"));
        return ReplaceAll(withFile, "@HTTP_URL@", FListener.Url());
    }

    host::test::TTempDir FFolder;
    TLoopbackListener FListener;
};

TEST_F(HostileResponse, TheTransformReadsNoEntityAndFetchesNothing) {
    const std::string html = RenderResponse(Document());
    // Only the marker's leading token is searched, so any part of the file that turns up in the
    // page is caught.
    EXPECT_THAT(html, Not(HasSubstr("MARKER-5f1c9e")));
    EXPECT_THAT(VisibleText(html), HasSubstr("Refusée")) << "the rest of the answer is shown";
    // A waiting connection on the listener is the only evidence of a fetch, so this must be
    // checked after the render has finished.
    EXPECT_FALSE(FListener.ConnectionWaiting()) << "the transform connected to " << FListener.Url();
}

TEST_F(HostileResponse, TheBrowserShowsNoEntityAndFetchesNothing) {
    SKIP_WITHOUT_CHROMIUM();
    const TShownPage shown = ShowInBrowser("external_entities_fr", RenderResponse(Document()));
    EXPECT_THAT(shown.Text, Not(HasSubstr("MARKER-5f1c9e")));
    EXPECT_THAT(shown.Text, HasSubstr("Refusée"));
    EXPECT_FALSE(FListener.ConnectionWaiting()) << "the page made the browser connect to " << FListener.Url();
}

} // namespace
} // namespace render
