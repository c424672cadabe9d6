/*
 * Builders for the parts of a response that both versions share, plus the decision texts and
 * codes. Each builder writes into the TXmlBuilder and under the node it is given. Gaps in the
 * request are filled with constant placeholders here, so callers can pass facts exactly as
 * ReadRequestFacts left them.
 */
#include "simcommon/ResponseParts.hpp"

#include "simcommon/TimeText.hpp"

namespace simcommon {

const std::string& Or(const std::string& value, const std::string& fallback) {
    // The result may be the fallback itself, so a reference to it lives only as long as that
    // fallback does.
    return value.empty() ? fallback : value;
}

void AddPostal(TXmlBuilder& xml, xmlNode* parent, const TPartyFacts& party) {
    xmlNode* postal = xml.Add(parent, "postal");
    // The street is left out when empty, while zip and city always get a value.
    if (!party.Street.empty()) {
        xml.AddText(postal, "street", party.Street);
    }
    xml.AddText(postal, "zip", Or(party.Zip, "0000"));
    xml.AddText(postal, "city", Or(party.City, "unbekannt"));
}

void AddNameAndAddress(TXmlBuilder& xml, xmlNode* parent, const TPartyFacts& party) {
    // A company name wins, and its branch ignores the family and given names.
    if (!party.Company.empty()) {
        xmlNode* company = xml.Add(parent, "company");
        xml.AddText(company, "companyname", party.Company);
        AddPostal(xml, company, party);
        return;
    }
    xmlNode* person = xml.Add(parent, "person");
    xml.AddText(person, "familyname", Or(party.FamilyName, "unbekannt"));
    xml.AddText(person, "givenname", Or(party.GivenName, "unbekannt"));
    AddPostal(xml, person, party);
}

void AddTransport(TXmlBuilder& xml, const TRequestFacts& request, const TResponder& responder) {
    xmlNode* transport = xml.Add(xml.Add(xml.Root(), "processing"), "transport");
    // The answer travels back: from the insurer to whoever sent the request, through the
    // intermediate's constant GLN with sequence 1.
    xml.Set(transport, "from", responder.Gln);
    xml.Set(transport, "to", request.TransportFrom);
    xmlNode* via = xml.Add(transport, "via");
    xml.Set(via, "via", MediDataGln);
    xml.Set(via, "sequence_id", "1");
}

void AddInvoiceReference(TXmlBuilder& xml, xmlNode* payload, const TRequestFacts& request) {
    xmlNode* invoice = xml.Add(payload, "invoice");
    xml.Set(invoice, "request_timestamp", Or(request.RequestTimestamp, std::to_string(UnixSeconds())));
    // Missing references are stamped with the current time, and request_date keeps the first 19
    // characters of IsoNow. request_id is copied even when empty.
    xml.Set(invoice, "request_date", Or(request.RequestDate, IsoNow().substr(0, 19)));
    xml.Set(invoice, "request_id", request.RequestId);
}

void AddProlog(TXmlBuilder& xml, xmlNode* body) {
    xmlNode* generator = xml.Add(xml.Add(body, "prolog"), "generator");
    xml.Set(generator, "name", "medidata-boxsim");
    xml.Set(generator, "version", "100");
}

TPartyFacts ResponderParty(const TResponder& responder) {
    TPartyFacts party;
    party.Gln = responder.Gln;
    party.Company = Or(responder.Name, "MediData participant");
    // A name over 35 characters is swapped for "Versicherer " plus the GLN, which makes 25
    // characters with a thirteen-digit GLN.
    if (party.Company.size() > 35) {
        party.Company = "Versicherer " + responder.Gln;
    }
    party.Street = responder.Street;
    party.Zip = responder.Zip;
    party.City = responder.Town;
    return party;
}

std::string DecisionExplanation(const TRequestFacts& request, TAnswer answer) {
    switch (answer) {
    case TAnswer::Rejected:
        return "Die Rechnung " + request.RequestId + " wird zurückgewiesen.";
    case TAnswer::Pending:
        return "Die Rechnung " + request.RequestId + " wird geprüft.";
    case TAnswer::Accepted:
    // None shares the acceptance text, which is the only text that names the amount.
    case TAnswer::None:
        break;
    }
    return "Die Rechnung " + request.RequestId + " über CHF " + Or(request.Amount, "0.00") +
           " wird vergütet.";
}

const char* DecisionElementName(TAnswer answer) {
    // None also maps to "accepted".
    return answer == TAnswer::Rejected ? "rejected" : answer == TAnswer::Pending ? "pending" : "accepted";
}

void AddDecisionStatus(TXmlBuilder& xml, xmlNode* decision, const TRequestFacts& request, TAnswer answer) {
    // Pending gives received and frozen, rejected gives processed and canceled, and anything else
    // gives processed and granted.
    xml.Set(decision, "status_in", answer == TAnswer::Pending ? "received" : "processed");
    xml.Set(decision, "status_out",
            answer == TAnswer::Rejected  ? "canceled"
            : answer == TAnswer::Pending ? "frozen"
                                         : "granted");
    xml.AddText(decision, "explanation", DecisionExplanation(request, answer));
}

void AddDecisionNote(TXmlBuilder& xml, xmlNode* decision, TAnswer answer) {
    if (answer == TAnswer::Rejected) {
        xmlNode* error = xml.Add(decision, "error");
        // Codes and texts are constants from the header, the same for every answer.
        xml.Set(error, "code", RejectionCode);
        xml.Set(error, "text", RejectionText);
    } else if (answer == TAnswer::Pending) {
        xmlNode* message = xml.Add(decision, "message");
        xml.Set(message, "code", PendingCode);
        xml.Set(message, "text", PendingText);
    }
}

} // namespace simcommon
