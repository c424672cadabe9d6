/*
 * Builds a 5.0 generalInvoiceResponse. Unlike 4.5, the root carries a random guid, billers and
 * providers sit in wrapper lists, and parties carry their full name and address. The patient and
 * the treatment are repeated, with placeholders for gaps. The decision sits in a tiers element
 * chosen by the request's tiers mode.
 */
#include "simcommon/RandomHex.hpp"
#include "simcommon/ResponseParts.hpp"
#include "simcommon/TimeText.hpp"

#include <algorithm>

namespace simcommon {

namespace {

std::string DateOnly(const std::string& dateOrDateTime, const char* fallback) {
    // A date-time keeps its first ten characters; any text shorter than ten is replaced by the
    // fallback, not padded.
    return dateOrDateTime.size() >= 10 ? dateOrDateTime.substr(0, 10) : fallback;
}

// The schema takes a Swiss social security number (756 and ten digits) or a short insured-person number.
std::string ValidSsn(const std::string& ssn) {
    const bool digits =
        !ssn.empty() && std::all_of(ssn.begin(), ssn.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool ahv = ssn.size() == 13 && (ssn.starts_with("756") || ssn.starts_with("438"));
    // The number is kept only if it is all digits and either thirteen long with one of the two
    // tested prefixes, or four to ten long. "12345" stays, while a number with dots, or "123",
    // becomes the constant thirteen-digit default.
    return digits && (ahv || (ssn.size() >= 4 && ssn.size() <= 10)) ? ssn : "7560000000002";
}

// A GUID without dashes, as the 5.0 root wants one per document.
std::string Guid() {
    // Sixteen random bytes give 32 hex characters, new on every call.
    return RandomHex(16);
}

void AddGlnParty(TXmlBuilder& xml, xmlNode* parent, const char* name, const TPartyFacts& party,
                 const std::string& fallbackGln) {
    xmlNode* element = xml.Add(parent, name);
    const std::string& gln = Or(party.Gln, fallbackGln);
    xml.Set(element, "gln", gln);
    // Only a provider also gets gln_location, set to the same GLN.
    if (std::string_view(name) == "provider_gln") {
        xml.Set(element, "gln_location", gln);
    }
    AddNameAndAddress(xml, element, party);
}

void AddPatient(TXmlBuilder& xml, xmlNode* body, const TPatientFacts& patient) {
    xmlNode* element = xml.Add(body, "patient");
    const std::string gender =
        patient.Gender == "male" || patient.Gender == "diverse" ? patient.Gender : "female";
    xml.Set(element, "gender", gender);
    // An explicit "male" sex wins, and an empty sex follows a male gender. Everything else, a
    // diverse gender with no sex included, is written as "female".
    xml.Set(element, "sex",
            patient.Sex == "male" || (patient.Sex.empty() && gender == "male") ? "male" : "female");
    xml.Set(element, "birthdate", DateOnly(patient.Birthdate, "1970-01-01"));
    xml.Set(element, "ssn", ValidSsn(patient.Ssn));
    TPartyFacts person = patient.Person;
    person.Company.clear();
    AddNameAndAddress(xml, element, person);
}

void AddTreatment(TXmlBuilder& xml, xmlNode* body, const TRequestFacts& request) {
    xmlNode* treatment = xml.Add(body, "treatment");
    // Missing treatment dates fall back to the first ten characters of the current time.
    const std::string today = IsoNow().substr(0, 10);
    xml.Set(treatment, "date_begin", DateOnly(request.TreatmentBegin, today.c_str()));
    xml.Set(treatment, "date_end", DateOnly(request.TreatmentEnd, today.c_str()));
    xml.Set(treatment, "canton", Or(request.Canton, "ZH"));
    xml.Set(treatment, "reason", Or(request.Reason, "disease"));
}

void AddBalance(TXmlBuilder& xml, xmlNode* accepted, const TRequestFacts& request, bool soldant) {
    xmlNode* balance = xml.Add(accepted, "balance");
    const std::string& amount = Or(request.Amount, "0.00");
    xml.Set(balance, "amount", amount);
    xml.Set(balance, "amount_due", amount);
    // Under tiers soldant nothing counts as paid: with an amount of "120.50", amount_paid is
    // "0.00" and amount_unpaid is "120.50". Otherwise the paid amount equals the amount and no
    // unpaid attribute is written.
    xml.Set(balance, "amount_paid", soldant ? "0.00" : amount);
    if (soldant) {
        xml.Set(balance, "amount_unpaid", amount);
    }
}

// Tiers payant answers in its own element; a tiers garant invoice is answered as tiers soldant, except a
// pending one, which tiers garant carries as a notification.
void AddDecision(TXmlBuilder& xml, xmlNode* body, const TRequestFacts& request, TAnswer answer) {
    if (!request.TiersPayant && answer == TAnswer::Pending) {
        xmlNode* notification = xml.Add(xml.Add(body, "tiers_garant"), "notification");
        AddDecisionStatus(xml, notification, request, answer);
        AddDecisionNote(xml, notification, answer);
        return;
    }
    // Every other case writes a tiers element with a decision child; allowModification appears
    // only under tiers_payant.
    xmlNode* tiers = xml.Add(body, request.TiersPayant ? "tiers_payant" : "tiers_soldant");
    if (request.TiersPayant) {
        xml.Set(tiers, "allowModification", "false");
    }
    xmlNode* decision = xml.Add(tiers, DecisionElementName(answer));
    AddDecisionStatus(xml, decision, request, answer);
    AddDecisionNote(xml, decision, answer);
    // Only an acceptance carries a balance, and so does TAnswer::None, which is written as an
    // acceptance.
    if (answer != TAnswer::Rejected && answer != TAnswer::Pending) {
        AddBalance(xml, decision, request, !request.TiersPayant);
    }
}

} // namespace

std::string MakeResponse500(const TRequestFacts& request, TAnswer answer, const TResponder& responder) {
    TXmlBuilder xml{"response"};
    xml.Set(xml.Root(), "language", Or(request.Language, "de"));
    xml.Set(xml.Root(), "modus", Or(request.Modus, "production"));
    xml.Set(xml.Root(), "guid", Guid());
    AddTransport(xml, request, responder);

    xmlNode* payload = xml.Add(xml.Root(), "payload");
    xml.Set(payload, "request_type", "invoice");
    xml.Set(payload, "request_subtype", "normal");
    xml.Set(payload, "response_timestamp", std::to_string(UnixSeconds()));
    AddInvoiceReference(xml, payload, request);

    xmlNode* body = xml.Add(payload, "body");
    AddProlog(xml, body);
    const std::string& biller = Or(request.Biller.Gln, request.TransportFrom);
    AddGlnParty(xml, xml.Add(body, "billers"), "biller_gln", request.Biller, biller);
    AddGlnParty(xml, body, "debitor", request.Debitor, responder.Gln);
    AddGlnParty(xml, xml.Add(body, "providers"), "provider_gln", request.Provider, biller);
    // If the request's insurance has neither a company nor a family name, the whole party, GLN
    // included, is replaced by the responder's. This keeps the insurance from being written as a
    // placeholder person.
    TPartyFacts insurance = request.Insurance;
    if (insurance.Company.empty() && insurance.FamilyName.empty()) {
        insurance = ResponderParty(responder);
    }
    AddGlnParty(xml, body, "insurance", insurance, responder.Gln);
    AddPatient(xml, body, request.Patient);
    xmlNode* contact = xml.Add(body, "contact");
    xml.Set(contact, "gln", responder.Gln);
    AddNameAndAddress(xml, contact, ResponderParty(responder));
    AddTreatment(xml, body, request);
    AddDecision(xml, body, request, answer);
    return xml.Text();
}

} // namespace simcommon
