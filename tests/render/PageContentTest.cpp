/*
 * Checks rendered response pages without a browser. Every fixture whose name starts with response4
 * or response5 is rendered, and its HTML is searched for outside references and for elements that
 * fetch or run content. One encrypted answer's visible text is also checked.
 */
#include "HtmlPage.hpp"
#include "ResponsePages.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace render {
namespace {

namespace fs = std::filesystem;

using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;

// Every response fixture, the hostile one aside.
std::vector<std::string> ResponseFixtures() {
    std::vector<std::string> names;
    // The prefix filter keeps every other file in the folder out of the list; directory order is
    // unspecified, so fixtures may be visited in any order.
    for (const fs::directory_entry& entry : fs::directory_iterator(MEDIDATA_RENDER_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("response4") || name.starts_with("response5")) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(ResponsePageContent, EveryPageNeedsNothingFromOutside) {
    const std::vector<std::string> fixtures = ResponseFixtures();
    // An empty list would let the loop pass with nothing checked, for example if the fixture
    // folder moved.
    ASSERT_FALSE(fixtures.empty());
    for (const std::string& fixture : fixtures) {
        const std::string html = RenderResponse(Fixture(fixture));
        EXPECT_THAT(OutsideReferences(html), IsEmpty()) << fixture;
        const std::set<std::string> elements = ElementNames(html);
        // These elements are banned outright, on top of the attribute check, because an inline
        // script runs without any URL attribute.
        for (const char* element : {"script", "link", "img", "iframe", "object", "embed"}) {
            EXPECT_EQ(elements.count(element), 0U) << fixture << " has a <" << element << "> element";
        }
    }
}

TEST(ResponsePageContent, AnEncryptedAnswerSaysSoBesideTheInvoiceItAnswers) {
    EXPECT_THAT(VisibleText(RenderResponse(Fixture("response450-encrypted-de.xml"))),
                AllOf(HasSubstr("Rechnungsantwort zu Rechnung R-2025-0603"), HasSubstr("Ohne Entscheid"),
                      HasSubstr("ist verschlüsselt")));
}

} // namespace
} // namespace render
