/*
 * Parameterized tests over two answers made of words as long as the schema allows. Each answer is
 * rendered to HTML and laid out in headless Chromium at 800 and 1024 pixels, to check that the
 * page never outgrows the window. It is then shown in the browser, to check that every long word
 * is on the page. Finally it is printed to PDF, to check that no long word, error_value or
 * valid_value is cut off. The long words are taken from the XML source with a regular expression,
 * so the page is checked against exactly what the answer carried. PageName gives each fixture both
 * its gtest case name and the base name of the HTML, PNG and PDF files it leaves behind.
 */
#include "PageWidth.hpp"
#include "PrintedPage.hpp"
#include "ResponsePages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace render {
namespace {

using testing::HasSubstr;

// Answers whose texts, references, codes and values are single words as long as the schema allows.
const std::vector<std::string> LongWordFixtures{"response500-long-words-rejected-de.xml",
                                                "response500-long-words-accepted-de.xml"};

// The long words of such an answer: every run of 20 or more capitals and digits.
std::set<std::string> LongWordsOf(const std::string& document) {
    // Only runs of ASCII capitals and digits count, so a 19-character run, or one broken by a
    // lower-case letter or a hyphen, is not collected; the set drops duplicates, so later counts
    // are of distinct words.
    const std::regex longWord{"[0-9A-Z]{20,}"};
    std::set<std::string> words;
    for (std::sregex_iterator match{document.begin(), document.end(), longWord}, end; match != end; ++match) {
        words.insert(match->str());
    }
    return words;
}

// The \b keeps a longer name that merely ends in `name` from matching; `name` goes into the
// pattern unescaped, so it must hold no regex metacharacters, and empty values are returned too.
std::vector<std::string> AttributeValues(const std::string& document, const std::string& name) {
    const std::regex attribute{"\\b" + name + "=\"([^\"]*)\""};
    std::vector<std::string> values;
    for (std::sregex_iterator match{document.begin(), document.end(), attribute}, end; match != end;
         ++match) {
        values.push_back((*match)[1].str());
    }
    return values;
}

// Both sides lose their white space because pdftotext -raw splits a wrapped word over lines;
// "ABC\nDEF" becomes "ABCDEF" and still holds the word.
std::string WithoutWhiteSpace(const std::string& text) {
    return std::regex_replace(text, std::regex{"\\s+"}, "");
}

// "response500-long-words-rejected-de.xml" is shown as long_words_rejected_de.
std::string PageName(const std::string& fixture) {
    // Trace: in "response500-long-words-rejected-de.xml" the first '-' is at index 11, so first is
    // 12; the stem runs up to ".xml", giving "long-words-rejected-de", and the hyphens become
    // underscores so that gtest accepts the name.
    const std::size_t first = fixture.find('-') + 1;
    const std::string stem = fixture.substr(first, fixture.rfind(".xml") - first);
    return std::regex_replace(stem, std::regex{"-"}, "_");
}

class LongWordsPage : public testing::TestWithParam<std::string> {};

TEST_P(LongWordsPage, IsNoWiderThanTheWindowAndShowsEveryWord) {
    SKIP_WITHOUT_CHROMIUM();
    const std::string document = Fixture(GetParam());
    const std::string html = RenderResponse(document);
    // The window width is checked first because, if the browser ignored the width asked for, the
    // page comparison would prove nothing; a page that fits 1024 pixels can still overflow 800.
    for (const int window : {800, 1024}) {
        const TLaidOutWidth width = LaidOutWidth(html, window);
        EXPECT_EQ(width.Window, window) << "the page was not laid out in the window asked for";
        EXPECT_LE(width.Page, width.Window) << "the page is wider than a window " << window << " pixels wide";
    }
    const TShownPage shown = ShowInBrowser(PageName(GetParam()), html);
    const std::set<std::string> words = LongWordsOf(document);
    // Without this floor, a regex that found few or no words would let the loop below pass with
    // almost nothing checked.
    ASSERT_GE(words.size(), 20U) << "the answer holds fewer long words than it was made with";
    for (const std::string& word : words) {
        EXPECT_THAT(shown.Text, HasSubstr(word))
            << "a long word is not on the page, so its width was not tried";
    }
}

TEST_P(LongWordsPage, ItsPdfHoldsEveryWordAndEveryErrorValue) {
    SKIP_WITHOUT_CHROMIUM();
    SKIP_WITHOUT_PDF_TO_TEXT();
    const std::string document = Fixture(GetParam());
    const std::string printed =
        WithoutWhiteSpace(PrintedText(PageName(GetParam()), RenderResponse(document)));
    // An empty text means PrintedText has already recorded a failure; stopping here avoids one
    // follow-on failure per word.
    ASSERT_FALSE(printed.empty());
    for (const std::string& word : LongWordsOf(document)) {
        EXPECT_THAT(printed, HasSubstr(word)) << "cut off the printed page";
    }
    for (const char* attribute : {"error_value", "valid_value"}) {
        for (const std::string& value : AttributeValues(document, attribute)) {
            // Values may hold spaces, so they are stripped the same way as the printed text before
            // the search.
            EXPECT_THAT(printed, HasSubstr(WithoutWhiteSpace(value)))
                << attribute << " cut off the printed page";
        }
    }
}

// The name generator reuses PageName, so each case's gtest name matches its files in
// response-pages.
INSTANTIATE_TEST_SUITE_P(Fixtures, LongWordsPage, testing::ValuesIn(LongWordFixtures),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return PageName(info.param);
                         });

} // namespace
} // namespace render
