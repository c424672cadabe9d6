#pragma once

#include <string>
#include <string_view>

namespace simcommon {

// The versions of the invoice request the simulators read and answer.
enum class TInvoiceVersion { V450, V500 };

// A party's name and address, from a <company> or a <person> child of its element.
struct TPartyFacts {
    std::string Gln;
    std::string Company; // empty for a person
    std::string FamilyName;
    std::string GivenName;
    std::string Street;
    std::string Zip;
    std::string City;
};

struct TPatientFacts {
    std::string Gender;
    std::string Sex;
    std::string Birthdate;
    std::string Ssn;
    TPartyFacts Person;
};

// What an insurer's answer repeats from the invoice it answers.
struct TRequestFacts {
    TInvoiceVersion Version = TInvoiceVersion::V450;
    std::string Language;
    std::string Modus;
    std::string TransportFrom;
    std::string TransportTo;
    std::string RequestTimestamp;
    std::string RequestDate;
    std::string RequestId;
    TPartyFacts Biller;
    TPartyFacts Debitor;
    TPartyFacts Provider;
    TPartyFacts Insurance;
    std::string Amount;
    std::string TreatmentBegin;
    std::string TreatmentEnd;
    std::string Canton;
    std::string Reason;
    bool TiersPayant = false;
    TPatientFacts Patient;
};

// Reads the facts of an invoice request of version 4.5 or 5.0; members the request lacks stay empty.
TRequestFacts ReadRequestFacts(std::string_view invoice);

} // namespace simcommon
