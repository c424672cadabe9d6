/*
 * Tests XSLTTransformWithAltova. It covers how the shipped sheet renders response fixtures, that
 * text from the document stays escaped, and the reasons given for broken sheets or documents. It
 * also checks that a sheet can neither read nor write files and that a document's external
 * entities are not resolved. Transform and the XSLTTransform fixture run the call on a
 * TMemoryStream, which is expected to hold the result at its start after success and to stay
 * unchanged after a failure.
 */
#include "host/xml/XMLUtils.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace host {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

std::string Fixture(const std::string& name) {
    // MEDIDATA_HOST_FIXTURES is used as the fixture folder and is joined to the name with a single
    // slash.
    return test::ReadTextFile(std::string(MEDIDATA_HOST_FIXTURES) + "/" + name);
}

// Transforms `document` with `styleSheet` and returns the result as text.
std::string Transform(const std::string& document, const std::string& styleSheet) {
    TMemoryStream stream(BytesOf(document));
    TTesselXMLUtils::XSLTTransformWithAltova(stream, styleSheet);
    // Seeking by 0 from the current position returns the position without moving, so this checks
    // that the stream was left at offset 0.
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::Current), 0) << "the stream is left at its start";
    return StringOf(StreamToRawByteString(stream));
}

struct TResponseCase {
    const char* Fixture;
    // Substrings that must all appear in the rendered page.
    std::vector<std::string> Shown;
};

TEST(ResponseStyleSheet, RendersEveryKindOfResponseOfBothVersions) {
    const std::vector<TResponseCase> cases{
        {"response450-accepted.xml", {"<html", "Angenommen", "R-2024-0815", "Versicherer"}},
        {"response450-rejected.xml",
         {"Abgelehnt", "R-2024-0815", "Die Rechnung R-2024-0815 wird zurückgewiesen.", "1001",
          "Versichertennummer unbekannt"}},
        {"response450-pending.xml", {"Pendent", "R-2024-0815"}},
        // a French answer gets a French page
        {"response500-accepted.xml", {"Acceptée", "R-2024-5000", "Solde", "Auteur de la facture"}},
    };
    for (const TResponseCase& response : cases) {
        // Each fixture is rendered with the real sheet; German and French responses differ in the
        // words expected.
        const std::string html = Transform(Fixture(response.Fixture), MEDIDATA_STYLE_SHEET);
        for (const std::string& text : response.Shown) {
            EXPECT_THAT(html, HasSubstr(text)) << response.Fixture;
        }
    }
}

TEST(ResponseStyleSheet, AnyOtherDocumentIsNamedAsUnknown) {
    // A root element the sheet does not handle must still give a page that names it.
    EXPECT_THAT(
        Transform("<request xmlns='http://www.forum-datenaustausch.ch/invoice'/>", MEDIDATA_STYLE_SHEET),
        AllOf(HasSubstr("Unbekanntes Dokument"), HasSubstr("request")));
}

TEST(ResponseStyleSheet, MarkupInTheDocumentsTextStaysText) {
    const std::string document =
        "<response xmlns='http://www.forum-datenaustausch.ch/invoice'><payload>"
        "<invoice request_id='&lt;script&gt;alert(1)&lt;/script&gt;'/></payload></response>";
    // The attribute holds escaped markup, and the page must keep it escaped, so no raw script tag
    // appears.
    EXPECT_THAT(Transform(document, MEDIDATA_STYLE_SHEET),
                AllOf(HasSubstr("&lt;script&gt;"), Not(HasSubstr("<script>"))));
}

class XSLTTransform : public testing::Test {
protected:
    // Writes body into a stylesheet element that declares xsl and exsl, with exsl as an extension
    // prefix so that exsl:document is treated as an instruction. Every call writes to the same
    // file in the fixture's folder, so it overwrites the previous sheet.
    std::string StyleSheet(const std::string& body) {
        const std::string path = FFolder.File("sheet.xslt");
        test::WriteTextFile(path,
                            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                            "xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>" +
                                body + "</xsl:stylesheet>");
        return path;
    }

    // Transforms and expects a host exception whose message holds `reason`; the stream must stay as it was.
    void ExpectFailure(const std::string& document, const std::string& styleSheet,
                       const std::string& reason) {
        TMemoryStream stream(BytesOf(document));
        try {
            TTesselXMLUtils::XSLTTransformWithAltova(stream, styleSheet);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "no failure for " << reason;
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(reason));
        }
        // Checked even after the expected exception, so a failed transform must not leave partial
        // output in the stream.
        EXPECT_EQ(StringOf(StreamToRawByteString(stream)), document);
    }

    test::TTempDir FFolder;
};

TEST_F(XSLTTransform, MissingOrBrokenStyleSheetsAndDocumentsFailWithTheirReason) {
    ExpectFailure("<a/>", FFolder.File("missing.xslt"), "cannot be read");
    test::WriteTextFile(FFolder.File("plain.xml"), "<not-xslt/>");
    ExpectFailure("<a/>", FFolder.File("plain.xml"), "is not a valid XSLT style sheet");
    // The sheet is fine here; only the document is malformed.
    ExpectFailure("<a><b></a>", MEDIDATA_STYLE_SHEET, "is not well-formed XML");
}

TEST_F(XSLTTransform, TheStyleSheetCanNeitherReadNorWriteFiles) {
    const std::string secret = FFolder.File("secret.txt");
    test::WriteTextFile(secret, "<secret>do not show</secret>");
    // A document() call on a local file must fail the transform rather than copy the file's
    // content into the output.
    ExpectFailure("<a/>",
                  StyleSheet("<xsl:template match='/'><out><xsl:copy-of select=\"document('" + secret +
                             "')\"/></out></xsl:template>"),
                  "failed");

    const std::string written = FFolder.File("written.txt");
    ExpectFailure("<a/>",
                  StyleSheet("<xsl:template match='/'><exsl:document href='" + written +
                             "'><x/></exsl:document></xsl:template>"),
                  "failed");
    // The file must not exist at all, not even partly written before the failure.
    EXPECT_FALSE(std::filesystem::exists(written));
}

TEST_F(XSLTTransform, ExternalEntitiesOfTheDocumentAreNotRead) {
    const std::string secret = FFolder.File("secret.txt");
    test::WriteTextFile(secret, "do not show");
    // The entity names a file that exists, so its text can stay out of the output only if the
    // parser does not load it.
    const std::string document = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret + "'>]><a>&e;</a>";
    const std::string html = Transform(document, StyleSheet("<xsl:template match='/'><out><xsl:value-of "
                                                            "select='/a'/></out></xsl:template>"));
    // No failure is expected here, only that the entity's text is absent from the output.
    EXPECT_THAT(html, Not(HasSubstr("do not show")));
}

} // namespace
} // namespace host
