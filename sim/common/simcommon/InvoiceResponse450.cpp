/*
 * Builds a 4.5 generalInvoiceResponse. The root carries language and modus, then the transport
 * reversed from the request, then a payload with the invoice reference. Inside the payload is a
 * body whose prolog, parties, patient, contact and decision appear in the order of the calls
 * below. The shared pieces come from ResponseParts, and each party here carries only its GLN.
 */
#include "simcommon/ResponseParts.hpp"
#include "simcommon/TimeText.hpp"

namespace simcommon {

namespace {

void AddParty(TXmlBuilder& xml, xmlNode* body, const char* name, const std::string& gln) {
    xml.Set(xml.Add(body, name), "ean_party", gln);
}

void AddPatient(TXmlBuilder& xml, xmlNode* body, const TPatientFacts& patient) {
    xmlNode* element = xml.Add(body, "patient");
    // Any gender other than "male", the empty one included, is written as "female".
    xml.Set(element, "gender", patient.Gender == "male" ? "male" : "female");
    xml.Set(element, "birthdate", Or(patient.Birthdate, "1970-01-01T00:00:00"));
    TPartyFacts person = patient.Person;
    // Clearing the company makes AddNameAndAddress write a <person> for the patient.
    person.Company.clear();
    AddNameAndAddress(xml, element, person);
}

void AddContact(TXmlBuilder& xml, xmlNode* body, const TResponder& responder) {
    xmlNode* contact = xml.Add(body, "contact");
    xml.Set(contact, "ean_party", responder.Gln);
    AddNameAndAddress(xml, contact, ResponderParty(responder));
}

void AddDecision(TXmlBuilder& xml, xmlNode* body, const TRequestFacts& request, TAnswer answer) {
    xmlNode* decision = xml.Add(body, DecisionElementName(answer));
    AddDecisionStatus(xml, decision, request, answer);
    AddDecisionNote(xml, decision, answer);
}

} // namespace

std::string MakeResponse450(const TRequestFacts& request, TAnswer answer, const TResponder& responder) {
    TXmlBuilder xml{"response"};
    xml.Set(xml.Root(), "language", Or(request.Language, "de"));
    xml.Set(xml.Root(), "modus", Or(request.Modus, "production"));
    AddTransport(xml, request, responder);

    xmlNode* payload = xml.Add(xml.Root(), "payload");
    xml.Set(payload, "type", "invoice");
    xml.Set(payload, "storno", "false");
    xml.Set(payload, "copy", "false");
    xml.Set(payload, "response_timestamp", std::to_string(UnixSeconds()));
    AddInvoiceReference(xml, payload, request);

    xmlNode* body = xml.Add(payload, "body");
    AddProlog(xml, body);
    // The biller falls back to the request's sender and the provider falls back to that biller, so
    // both stay set even when the request names neither.
    const std::string& biller = Or(request.Biller.Gln, request.TransportFrom);
    AddParty(xml, body, "biller", biller);
    // Debitor and insurance fall back to the answering insurer's GLN.
    AddParty(xml, body, "debitor", Or(request.Debitor.Gln, responder.Gln));
    AddParty(xml, body, "provider", Or(request.Provider.Gln, biller));
    AddParty(xml, body, "insurance", Or(request.Insurance.Gln, responder.Gln));
    AddPatient(xml, body, request.Patient);
    AddContact(xml, body, responder);
    AddDecision(xml, body, request, answer);
    return xml.Text();
}

} // namespace simcommon
