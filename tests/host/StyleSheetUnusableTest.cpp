/*
 * Checks how XSLTTransformWithAltova reports failure. A style sheet that is missing, cut off or
 * not XSLT must raise EStyleSheetUnusable. A malformed input document run through the working
 * sheet must raise some other Exception. One loop runs a table of cases, compares which catch
 * clause fires with the case's InstallationBroken flag, and requires the message to contain the
 * case's Reason.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/xml/XMLUtils.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host {
namespace {

using testing::HasSubstr;

// One failing transform. Name labels the failure output, Document is the input text and StyleSheet
// a path. Reason is a substring the message must hold, and InstallationBroken chooses which
// exception type is expected.
struct TFailureCase {
    const char* Name;
    std::string Document;
    std::string StyleSheet;
    std::string Reason;
    bool InstallationBroken;
};

// A caller must tell a broken installation, which no document can get past, from a document that a working
// style sheet cannot render, which only that document suffers from.
TEST(StyleSheetUnusable, OnlyASheetThatCannotBeReadOrCompiledIsABrokenInstallation) {
    const test::TTempDir folder;
    test::WriteTextFile(folder.File("plain.xml"), "<not-xslt/>");
    // Cut off inside the start tag, so the file exists but is not well-formed XML; the expected
    // reason is the same as for a missing file.
    test::WriteTextFile(folder.File("cut.xslt"), "<xsl:stylesheet version='1.0'");
    const std::vector<TFailureCase> cases{
        {"missing", "<a/>", folder.File("missing.xslt"), "cannot be read", true},
        {"no XML", "<a/>", folder.File("cut.xslt"), "cannot be read", true},
        {"no XSLT", "<a/>", folder.File("plain.xml"), "is not a valid XSLT style sheet", true},
        {"a document that is no XML", "<a><b></a>", MEDIDATA_STYLE_SHEET, "is not well-formed XML", false},
    };
    for (const TFailureCase& failure : cases) {
        TMemoryStream stream(BytesOf(failure.Document));
        try {
            TTesselXMLUtils::XSLTTransformWithAltova(stream, failure.StyleSheet);
            // Reached only if the transform returned normally, which every case here counts as a
            // failure.
            ADD_FAILURE() << failure.Name << ": no failure";
        } catch (const EStyleSheetUnusable& error) {
            // The first matching catch clause wins, so this handler takes EStyleSheetUnusable
            // before the general Exception handler below can.
            EXPECT_TRUE(failure.InstallationBroken) << failure.Name << ": " << error.Message();
            EXPECT_THAT(error.Message(), HasSubstr(failure.Reason)) << failure.Name;
        } catch (const Exception& error) {
            // Any other host exception means the sheet itself worked, as for the malformed
            // document.
            EXPECT_FALSE(failure.InstallationBroken) << failure.Name << ": " << error.Message();
            EXPECT_THAT(error.Message(), HasSubstr(failure.Reason)) << failure.Name;
        }
    }
}

} // namespace
} // namespace host
