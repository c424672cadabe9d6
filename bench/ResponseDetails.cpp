/*
 * Builds fuller insurer answers for the benchmarks by parsing a simulator response with libxml2,
 * grafting extra elements onto it and serialising it again. WithServiceLines finds the accepted
 * tiers-payant answer, inserts a services element before its balance, fills it from the Lines
 * table and rewrites the balance to owe the reduced total. WithSecondError appends one more error
 * element to the rejection. Both functions throw std::invalid_argument through Required when the
 * element they extend is absent.
 */
#include "ResponseDetails.hpp"

#include "simcommon/SafeXml.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// libxml2 takes names and values as unsigned xmlChar, so C strings are cast rather than copied.
const xmlChar* Chars(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Serialises with indentation in UTF-8; the buffer belongs to libxml2, so it is copied into the
// string before xmlFree releases it.
std::string Text(xmlDoc* document) {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &buffer, &size, "UTF-8", 1);
    std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return text;
}

// Always two decimals, as the response's amounts are written; for example 15 becomes "15.00".
std::string Money(double amount) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// Rounds to whole cents, so 0.125 becomes 0.13.
double Cents(double amount) {
    return std::round(amount * 100.0) / 100.0;
}

// New elements take the parent's namespace so they match the surrounding answer.
xmlNode* Element(xmlNode* parent, const char* name) {
    return xmlNewChild(parent, parent->ns, Chars(name), nullptr);
}

void Set(xmlNode* element, const char* name, const std::string& value) {
    xmlSetProp(element, Chars(name), Chars(value.c_str()));
}

// Turns a missing element into an exception that names what the response lacked.
xmlNode* Required(xmlNode* node, const char* what) {
    if (node == nullptr) {
        throw std::invalid_argument(std::string("the response has no ") + what);
    }
    return node;
}

struct TLine {
    const char* Element;
    const char* TariffType;
    const char* Code;
    const char* Name;
    // The shares sum to 1; the last line's share is never read, because it takes the remainder.
    double Share; // of the invoice's amount
    double Quantity;
    // Below Quantity, the line is reduced: its modified amount is amount × QuantityModified /
    // Quantity.
    double QuantityModified;
    const char* Remark;
};

// A consultation by the tariff with medical and technical parts, a laboratory analysis and a medicine the
// insurer pays for one package of two.
constexpr TLine Lines[] = {
    {"service_ex", "001", "00.0010", "Konsultation, erste 5 Min. (Grundkonsultation)", 0.5, 1, 1, nullptr},
    {"service", "317", "1371.00", "Hämoglobin, Hämatokrit, Erythrozyten, Leukozyten", 0.2, 1, 1, nullptr},
    {"service", "402", "7680555520118", "Dafalgan Filmtabl 1 g 16 Stk", 0.3, 2, 1,
     "Nur eine Packung pro Behandlung vergütet"},
};

// Writes one service line whose amount the caller has already allotted.
void AddLine(xmlNode* services, const TLine& line, int recordId, double amount,
             const simcommon::TRequestFacts& request) {
    xmlNode* service = Element(services, line.Element);
    // Falls back to the transport sender when the request names no provider GLN.
    const std::string gln = request.Provider.Gln.empty() ? request.TransportFrom : request.Provider.Gln;
    // Takes the date part of the treatment begin, or a fixed date when that value is shorter than
    // ten characters.
    const std::string date = (request.TreatmentBegin.size() >= 10 ? request.TreatmentBegin.substr(0, 10)
                                                                  : std::string("2024-03-04")) +
                             "T00:00:00";
    // For the medicine line, 30.00 × 1 / 2 gives 15.00.
    const double modified = Cents(amount * line.QuantityModified / line.Quantity);
    Set(service, "record_id", std::to_string(recordId));
    Set(service, "tariff_type", line.TariffType);
    Set(service, "code", line.Code);
    Set(service, "name", line.Name);
    Set(service, "quantity_original", Money(line.Quantity));
    Set(service, "quantity_modified", Money(line.QuantityModified));
    Set(service, "date_begin", date);
    Set(service, "provider_id", gln);
    Set(service, "responsible_id", gln);
    // The service_ex line splits its amount 60/40 into medical and technical units, so 50.00 gives
    // 30.00 and 20.00.
    if (std::string_view(line.Element) == "service_ex") {
        Set(service, "unit_mt", Money(amount * 0.6));
        Set(service, "unit_factor_mt", "0.89");
        Set(service, "unit_tt", Money(amount * 0.4));
        Set(service, "unit_factor_tt", "0.89");
    } else {
        // Other lines state a per-unit price; 30.00 over two packages gives 15.00.
        Set(service, "unit", Money(amount / line.Quantity));
    }
    Set(service, "amount_original", Money(amount));
    Set(service, "amount_modified", Money(modified));
    if (line.Remark != nullptr) {
        Set(service, "remark", line.Remark);
    }
}

} // namespace

// With a balance of 100.00, the lines get 50.00, 20.00 and the remainder 30.00; the reduced
// medicine line makes the amount owed 85.00 and the delta -15.00.
std::string WithServiceLines(const std::string& response, const simcommon::TRequestFacts& request) {
    const simcommon::TXmlDocPtr document = simcommon::ParseUntrustedXml(response);
    xmlNode* accepted = Required(simcommon::InvoicePath(xmlDocGetRootElement(document.get()),
                                                        {"payload", "body", "tiers_payant", "accepted"}),
                                 "accepted tiers-payant answer");
    xmlNode* balance = Required(simcommon::InvoiceChild(accepted, "balance"), "balance");
    // std::stod throws when the balance carries no numeric amount.
    const double total = std::stod(simcommon::Attribute(balance, "amount"));
    xmlNode* services = xmlNewDocNode(document.get(), accepted->ns, Chars("services"), nullptr);
    // The service lines go before the balance, as a sibling of it.
    xmlAddPrevSibling(balance, services);
    double allotted = 0;
    double owed = 0;
    int recordId = 1;
    for (const TLine& line : Lines) {
        // Identified by address, so this is the table's final entry.
        const bool last = &line == &Lines[std::size(Lines) - 1];
        // The remainder absorbs rounding, so the lines sum exactly to the balance.
        const double amount = last ? Cents(total - allotted) : Cents(total * line.Share);
        AddLine(services, line, recordId++, amount, request);
        allotted += amount;
        // Rounded per line, just as AddLine writes amount_modified, so the balance matches the
        // lines.
        owed += Cents(amount * line.QuantityModified / line.Quantity);
    }
    Set(balance, "amount_due", Money(owed));
    Set(balance, "amount_delta", Money(owed - total));
    Set(balance, "amount_paid", Money(owed));
    return Text(document.get());
}

std::string WithSecondError(const std::string& response) {
    const simcommon::TXmlDocPtr document = simcommon::ParseUntrustedXml(response);
    // The rejection sits under tiers_payant when the answer has one, otherwise directly under
    // body.
    xmlNode* body =
        Required(simcommon::InvoicePath(xmlDocGetRootElement(document.get()), {"payload", "body"}), "body");
    xmlNode* tiers = simcommon::InvoiceChild(body, "tiers_payant");
    xmlNode* rejected =
        Required(simcommon::InvoiceChild(tiers != nullptr ? tiers : body, "rejected"), "rejection");
    // Appended after any errors the rejection already holds, and pointing at record 1.
    xmlNode* error = Element(rejected, "error");
    Set(error, "code", "1043");
    Set(error, "text", "Tarifziffer am Behandlungsdatum nicht gültig");
    Set(error, "error_value", "00.0015");
    Set(error, "valid_value", "00.0010");
    Set(error, "record_id", "1");
    return Text(document.get());
}

} // namespace bench
