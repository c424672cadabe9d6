#pragma once

#include "simcommon/InvoiceResponse.hpp"
#include "simcommon/XmlBuilder.hpp"

#include <string>

namespace simcommon {

// Pieces both response versions share. Where the request left something out, the answer gets a plausible
// placeholder, since the schemas require most of these elements.

const std::string& Or(const std::string& value, const std::string& fallback);

void AddPostal(TXmlBuilder& xml, xmlNode* parent, const TPartyFacts& party);
// A <company> when the party has a company name, else a <person>.
void AddNameAndAddress(TXmlBuilder& xml, xmlNode* parent, const TPartyFacts& party);
void AddTransport(TXmlBuilder& xml, const TRequestFacts& request, const TResponder& responder);
void AddInvoiceReference(TXmlBuilder& xml, xmlNode* payload, const TRequestFacts& request);
void AddProlog(TXmlBuilder& xml, xmlNode* body);
// The insurer as the contact of the answer, named as in its participant record.
TPartyFacts ResponderParty(const TResponder& responder);

// Texts of the decision, in German as the insurers' answers to practices are.
std::string DecisionExplanation(const TRequestFacts& request, TAnswer answer);
// The element of the decision: "accepted", "rejected" or "pending".
const char* DecisionElementName(TAnswer answer);
// The decision's status_in, status_out and explanation.
void AddDecisionStatus(TXmlBuilder& xml, xmlNode* decision, const TRequestFacts& request, TAnswer answer);
// The insurer's error of a rejection or message of a pending decision; nothing for an acceptance.
void AddDecisionNote(TXmlBuilder& xml, xmlNode* decision, TAnswer answer);

inline constexpr const char* RejectionCode = "1001";
inline constexpr const char* RejectionText = "Versichertennummer unbekannt";
inline constexpr const char* PendingCode = "2001";
inline constexpr const char* PendingText = "Arztbericht angefordert";

} // namespace simcommon
