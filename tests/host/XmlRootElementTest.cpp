/*
 * Tests ReadRootElement, which gives the namespace URI, local name and attributes of a document's
 * root element, or nothing when the text does not begin as XML. The cases cover a prefixed
 * namespace, a default namespace, a prolog with a comment and a DOCTYPE, a long document with a
 * broken end, and empty or cut-off input.
 */
#include "TestSupport.hpp"
#include "host/xml/XMLUtils.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace host {
namespace {

constexpr const char* InvoiceNamespace = "http://www.forum-datenaustausch.ch/invoice";

std::optional<TXmlRootElement> RootOf(const std::string& document) {
    return TTesselXMLUtils::ReadRootElement(BytesOf(document));
}

TEST(XmlRootElement, NamespaceNameAndAttributesAsWrittenWhateverComesBeforeTheRoot) {
    struct TCase {
        const char* Name;
        std::string Document;
    };
    const std::vector<TCase> cases{
        {"prefixed", std::string("<?xml version='1.0'?><invoice:request xmlns:invoice='") + InvoiceNamespace +
                         "' modus='test' language='de'><invoice:payload/></invoice:request>"},
        {"default namespace, comment and document type first",
         std::string("<!-- sent by the practice --><!DOCTYPE request><request xmlns='") + InvoiceNamespace +
             "' modus='test' language='de'/>"},
    };
    for (const TCase& document : cases) {
        const std::optional<TXmlRootElement> root = RootOf(document.Document);
        ASSERT_TRUE(root.has_value()) << document.Name;
        EXPECT_EQ(root->NamespaceURI, InvoiceNamespace) << document.Name;
        // The prefix is dropped, so both cases give request.
        EXPECT_EQ(root->LocalName, "request") << document.Name;
        EXPECT_EQ(root->Attributes.at("modus"), "test") << document.Name;
        EXPECT_EQ(root->Attributes.at("language"), "de") << document.Name;
    }
}

// Only the start of a document is read: a broken end far behind the root's start tag is never reached.
TEST(XmlRootElement, OnlyTheStartOfTheDocumentIsRead) {
    std::string document = "<request modus='production'>";
    // 100000 empty children of 7 characters each, about 700000 bytes, put the broken end far
    // behind the root's start tag.
    for (int i = 0; i < 100000; ++i) {
        document += "<line/>";
    }
    // A mismatched end tag, on which a full parse would fail.
    document += "<a></b>";
    const std::optional<TXmlRootElement> root = RootOf(document);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->LocalName, "request");
    // This document has no xmlns, so the namespace is empty.
    EXPECT_EQ(root->NamespaceURI, "");
    EXPECT_EQ(root->Attributes.at("modus"), "production");
}

TEST(XmlRootElement, ADocumentThatDoesNotBeginAsXmlHasNone) {
    for (const std::string& document :
         {std::string(), std::string("not xml"), std::string("<unclosed attr='")}) {
        EXPECT_FALSE(RootOf(document).has_value()) << document;
    }
}

} // namespace
} // namespace host
