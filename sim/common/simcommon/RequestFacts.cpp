/*
 * Extracts from an invoice request, 4.5 or 5.0, the facts an answer repeats. ReadRequestFacts
 * parses the text with ParseUntrustedXml and reads the root and payload attributes. It picks the
 * version by whether the body has a billers list, then fills parties, amount and treatment through
 * the readers above. Every reader accepts a null element and leaves its fields empty, so a missing
 * part never throws.
 */
#include "simcommon/RequestFacts.hpp"

#include "simcommon/SafeXml.hpp"

#include <libxml/tree.h>

namespace simcommon {

namespace {

std::string Text(const xmlNode* element) {
    if (!element) {
        return {};
    }
    xmlChar* content = xmlNodeGetContent(element);
    // xmlNodeGetContent returns the text of all descendants joined together; its buffer is freed
    // once copied.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// 4.5 names a party's GLN "ean_party", 5.0 "gln".
TPartyFacts ReadParty(const xmlNode* element) {
    TPartyFacts party;
    party.Gln = Attribute(element, "gln");
    // A 5.0 gln wins over a 4.5 ean_party when both are present.
    if (party.Gln.empty()) {
        party.Gln = Attribute(element, "ean_party");
    }
    const xmlNode* company = InvoiceChild(element, "company");
    // A person is looked for only when no company exists, so a party with both is read as a
    // company and its names stay empty.
    const xmlNode* person = company ? nullptr : InvoiceChild(element, "person");
    party.Company = Text(InvoiceChild(company, "companyname"));
    party.FamilyName = Text(InvoiceChild(person, "familyname"));
    party.GivenName = Text(InvoiceChild(person, "givenname"));
    // The address comes from whichever of company or person was found.
    const xmlNode* postal = InvoiceChild(company ? company : person, "postal");
    party.Street = Text(InvoiceChild(postal, "street"));
    party.Zip = Text(InvoiceChild(postal, "zip"));
    party.City = Text(InvoiceChild(postal, "city"));
    return party;
}

TPatientFacts ReadPatient(const xmlNode* patient) {
    TPatientFacts facts;
    facts.Gender = Attribute(patient, "gender");
    facts.Sex = Attribute(patient, "sex");
    facts.Birthdate = Attribute(patient, "birthdate");
    facts.Ssn = Attribute(patient, "ssn");
    facts.Person = ReadParty(patient);
    return facts;
}

// 4.5 keeps the parties inside tiers_garant or tiers_payant.
void ReadParties450(const xmlNode* body, TRequestFacts& facts) {
    const xmlNode* tiers = InvoiceChild(body, "tiers_garant");
    if (!tiers) {
        tiers = InvoiceChild(body, "tiers_payant");
        // TiersPayant is set only when tiers_garant is missing; with neither element, every party
        // reads as empty.
        facts.TiersPayant = tiers != nullptr;
    }
    facts.Biller = ReadParty(InvoiceChild(tiers, "biller"));
    facts.Debitor = ReadParty(InvoiceChild(tiers, "debitor"));
    facts.Provider = ReadParty(InvoiceChild(tiers, "provider"));
    facts.Insurance = ReadParty(InvoiceChild(tiers, "insurance"));
    facts.Patient = ReadPatient(InvoiceChild(tiers, "patient"));
    const xmlNode* balance = InvoiceChild(tiers, "balance");
    facts.Amount = Attribute(balance, "amount_due");
    // 4.5 prefers amount_due and falls back to amount.
    if (facts.Amount.empty()) {
        facts.Amount = Attribute(balance, "amount");
    }
}

// 5.0 lists the parties directly in the body.
void ReadParties500(const xmlNode* body, TRequestFacts& facts) {
    facts.Biller = ReadParty(InvoicePath(body, {"billers", "biller_gln"}));
    facts.Debitor = ReadParty(InvoiceChild(body, "debitor"));
    facts.Provider = ReadParty(InvoicePath(body, {"providers", "provider_gln"}));
    facts.Insurance = ReadParty(InvoiceChild(body, "insurance"));
    facts.Patient = ReadPatient(InvoiceChild(body, "patient"));
    facts.TiersPayant = InvoiceChild(body, "tiers_payant") != nullptr;
    // Every tiers element with a balance overwrites Amount, so the last one found in this order
    // wins; with none, Amount stays empty.
    for (const char* tiers : {"tiers_garant", "tiers_soldant", "tiers_payant"}) {
        if (const xmlNode* balance = InvoicePath(body, {tiers, "balance"})) {
            facts.Amount = Attribute(balance, "amount_due");
        }
    }
}

void ReadTreatment(const xmlNode* body, TRequestFacts& facts) {
    const xmlNode* treatment = InvoiceChild(body, "treatment");
    facts.TreatmentBegin = Attribute(treatment, "date_begin");
    facts.TreatmentEnd = Attribute(treatment, "date_end");
    facts.Canton = Attribute(treatment, "canton");
    facts.Reason = Attribute(treatment, "reason");
}

} // namespace

TRequestFacts ReadRequestFacts(std::string_view invoice) {
    // Malformed text, or any document type declaration, throws here before any fact is read.
    const TXmlDocPtr document = ParseUntrustedXml(invoice);
    const xmlNode* root = xmlDocGetRootElement(document.get());
    TRequestFacts facts;
    facts.Language = Attribute(root, "language");
    facts.Modus = Attribute(root, "modus");
    const xmlNode* transport = InvoicePath(root, {"processing", "transport"});
    facts.TransportFrom = Attribute(transport, "from");
    facts.TransportTo = Attribute(transport, "to");
    const xmlNode* payload = InvoiceChild(root, "payload");
    // The invoice element under payload holds the request's references, and the body is its
    // sibling.
    const xmlNode* request = InvoiceChild(payload, "invoice");
    facts.RequestTimestamp = Attribute(request, "request_timestamp");
    facts.RequestDate = Attribute(request, "request_date");
    facts.RequestId = Attribute(request, "request_id");
    const xmlNode* body = InvoiceChild(payload, "body");
    // Version 5.0 moved biller and provider out of the tiers element into lists of their own in the body.
    if (InvoiceChild(body, "billers")) {
        facts.Version = TInvoiceVersion::V500;
        ReadParties500(body, facts);
    } else {
        ReadParties450(body, facts);
    }
    ReadTreatment(body, facts);
    return facts;
}

} // namespace simcommon
