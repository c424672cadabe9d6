// What the console lists of an invoice and of its response, read from both forms of the schema: the party an
// invoice goes to is the one its transport names, whoever answered is the response's contact.
#include "InvoiceDocuments.hpp"

#include <gtest/gtest.h>

namespace hostapp::test {
namespace {

// The transport sends this request to 7601000000019, the guarantor's ean_party, while an insurance
// with another party number stands before it; the expected counterpart shows that the party is
// matched by that number, not taken as the first insurer listed.
constexpr const char* Invoice = R"(<?xml version="1.0" encoding="UTF-8"?>
<invoice:request xmlns:invoice="http://www.forum-datenaustausch.ch/invoice" language="fr">
 <invoice:processing><invoice:transport from="7601000000101" to="7601000000019"/></invoice:processing>
 <invoice:payload><invoice:invoice request_id="R-4711"/>
  <invoice:body>
   <invoice:tiers_garant>
    <invoice:biller ean_party="7601000000101"><invoice:company><invoice:companyname>Praxis Muster</invoice:companyname></invoice:company></invoice:biller>
    <invoice:insurance ean_party="7601000000002"><invoice:company><invoice:companyname>Other Insurer</invoice:companyname></invoice:company></invoice:insurance>
    <invoice:guarantor ean_party="7601000000019"><invoice:company><invoice:companyname>Caisse Romande</invoice:companyname></invoice:company></invoice:guarantor>
    <invoice:patient><invoice:person><invoice:familyname>Dupont</invoice:familyname><invoice:givenname>Élise</invoice:givenname></invoice:person></invoice:patient>
    <invoice:balance currency="CHF" amount="245.60" amount_due="245.60"/>
   </invoice:tiers_garant>
  </invoice:body>
 </invoice:payload>
</invoice:request>)";

// The response names its parties by gln, and its contact shares the insurer's number but carries
// another company name; the decision is the element under the body that holds the balance, here
// accepted.
constexpr const char* Response =
    R"(<invoice:response xmlns:invoice="http://www.forum-datenaustausch.ch/invoice" language="it">
 <invoice:processing><invoice:transport from="7601000000002" to="7601000000101"/></invoice:processing>
 <invoice:payload><invoice:invoice request_id="R-5000"/>
  <invoice:body>
   <invoice:insurance gln="7601000000002"><invoice:company><invoice:companyname>Assicurazione</invoice:companyname></invoice:company></invoice:insurance>
   <invoice:patient><invoice:person><invoice:familyname>Rossi</invoice:familyname><invoice:givenname>Luca</invoice:givenname></invoice:person></invoice:patient>
   <invoice:contact gln="7601000000002"><invoice:company><invoice:companyname>Assicurazione Ticino</invoice:companyname></invoice:company></invoice:contact>
   <invoice:accepted><invoice:balance amount="180.25" amount_due="180.25"/></invoice:accepted>
  </invoice:body>
 </invoice:payload>
</invoice:response>)";

TEST(DocumentFacts, AnInvoiceNamesItsBillPatientAmountAndThePartyItGoesTo) {
    const TDocumentFacts facts = ReadDocumentFacts(Invoice);
    EXPECT_EQ(facts.Language, "fr");
    EXPECT_EQ(facts.BillNumber, "R-4711");
    // Family name, a space, then given name; the accented letter comes through as the same UTF-8
    // bytes.
    EXPECT_EQ(facts.Patient, "Dupont Élise");
    EXPECT_EQ(facts.Amount, "245.60");
    EXPECT_EQ(facts.Counterpart, "Caisse Romande");
    // A request carries no decision, so the field stays empty.
    EXPECT_EQ(facts.Decision, "");
}

TEST(DocumentFacts, AResponseNamesWhoAnsweredAndItsDecision) {
    const TDocumentFacts facts = ReadDocumentFacts(Response);
    EXPECT_EQ(facts.Language, "it");
    EXPECT_EQ(facts.BillNumber, "R-5000");
    EXPECT_EQ(facts.Patient, "Rossi Luca");
    EXPECT_EQ(facts.Amount, "180.25");
    // The contact's name wins over the insurance element with the same gln.
    EXPECT_EQ(facts.Counterpart, "Assicurazione Ticino");
    EXPECT_EQ(facts.Decision, "accepted");
}

TEST(DocumentFacts, TextThatIsNoInvoiceHasNoFacts) {
    // Empty text, text that does not parse, well-formed XML with another root, and a document
    // declaring an external entity must each give empty facts; a throw would fail the test.
    for (const char* text : {"", "not xml", "<note>no invoice</note>",
                             "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>"}) {
        const TDocumentFacts facts = ReadDocumentFacts(text);
        // Joining the four fields checks that all are empty in one comparison and prints the input
        // on failure; Language and Decision are not checked here.
        EXPECT_EQ(facts.BillNumber + facts.Patient + facts.Amount + facts.Counterpart, "") << text;
    }
}

} // namespace
} // namespace hostapp::test
