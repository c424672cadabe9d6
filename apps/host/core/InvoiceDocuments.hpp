#pragma once

#include <optional>
#include <string>

namespace hostapp {

// What the host reads from an invoice itself when nobody tells it: where it goes and which bill it is.
struct TInvoiceHeader {
    std::string Receiver;   // the GLN the transport names as "to"
    std::string BillNumber; // the invoice's "request_id"
};

// Reads the header of an invoice request; nothing when the text is not XML or names no receiver. The text is
// read without network, DTDs or entity expansion.
std::optional<TInvoiceHeader> ReadInvoiceHeader(const std::string& xml);

// Whether the text is well-formed XML (read as ReadInvoiceHeader reads it): a file that is not may still be
// being written.
bool IsWellFormedXml(const std::string& xml);

// The SHA-256 of the document's canonical form: its canonical XML without comments, the whitespace between
// elements dropped; the same for a copy that differs only in line ends, comments, attribute order, indenting
// or encoding. Empty when the text is not well-formed XML.
std::string CanonicalXmlSha256(const std::string& xml);

// The decision an invoice response carries: "accepted", "rejected", "pending" or "notification"; empty when
// it carries none of them (or is no XML).
std::string ResponseDecision(const std::string& xml);

// The name of the party that answered (the response's contact, an insurer's company name); empty when the
// response names none.
std::string ResponderName(const std::string& xml);

// What a person looks for in an invoice or its response: the bill, the patient, the amount and who is on
// the other side. Each empty when the document does not say it.
struct TDocumentFacts {
    std::string Language;    // "de", "fr" or "it", as the document says it is written
    std::string BillNumber;  // the invoice's "request_id"
    std::string Patient;     // family name and given name
    std::string Amount;      // the balance's amount, as written ("245.60")
    std::string Counterpart; // the insurer (or whoever the invoice goes to or the response comes from)
    std::string Decision;    // as ResponseDecision
};

TDocumentFacts ReadDocumentFacts(const std::string& xml);

// A response's subject in the language the response is written in ("Réponse à la facture n° 4711"); the
// stored subject when the response names no bill.
std::string ResponseSubject(const TDocumentFacts& facts, const std::string& storedSubject);

} // namespace hostapp
