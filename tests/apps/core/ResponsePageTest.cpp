/*
 * Checks which item pages go to print as markup: a body whose format is HTML is returned as it is,
 * and any other body is escaped into a pre block under an escaped title.
 */
#include "ResponsePage.hpp"

#include <gtest/gtest.h>

namespace {

// The style sheet's page is shown as the module made it; any other body only as text, whatever it holds.
TEST(ResponsePage, OnlyTheStyleSheetsPageIsMarkupEveryOtherBodyIsEscapedText) {
    host::TCommItemData rendered;
    rendered.Body = "<html><body><p>Rechnungsantwort</p></body></html>";
    rendered.BodyFormat = host::cbfHTML;
    EXPECT_TRUE(hostapp::IsStyleSheetPage(rendered));
    EXPECT_EQ(hostapp::PrintablePage(rendered), rendered.Body);

    // The format stays at its default here, so the markup in this body must not make it count as
    // the style sheet's page.
    host::TCommItemData unrendered;
    unrendered.Subject = "Antwort <b>4711</b>";
    unrendered.Body = "Grund: <script src=\"http://x/\"></script><iframe src=file:///etc/hostname>\r\n& mehr";
    EXPECT_FALSE(hostapp::IsStyleSheetPage(unrendered));
    const std::string page = hostapp::PrintablePage(unrendered);
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<iframe"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    // Angle brackets, quotes and ampersands are escaped, while the CRLF stays untouched inside the
    // pre block.
    EXPECT_NE(page.find("<pre>Grund: &lt;script src=&quot;http://x/&quot;&gt;&lt;/script&gt;&lt;iframe "
                        "src=file:///etc/hostname&gt;\r\n&amp; mehr</pre>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<title>Antwort &lt;b&gt;4711&lt;/b&gt;</title>"), std::string::npos) << page;
}

} // namespace
