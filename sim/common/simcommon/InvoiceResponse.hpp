#pragma once

#include "simcommon/Participants.hpp"
#include "simcommon/RequestFacts.hpp"

#include <string>

namespace simcommon {

// The insurer that answers, as its participant record names it.
struct TResponder {
    std::string Gln;
    std::string Name;
    std::string Street;
    std::string Zip;
    std::string Town;
};

TResponder ResponderOf(const boost::json::object& participant);

// A generalInvoiceResponse of the request's version that repeats the request's references and parties and
// carries the insurer's decision. Members the request lacks are filled with plausible placeholders, so the
// answer stays valid against its schema.
std::string MakeInvoiceResponse(const TRequestFacts& request, TAnswer answer, const TResponder& responder);

// Intermediate that carries every document through the MediData network.
inline constexpr const char* MediDataGln = "7601001304307";

std::string MakeResponse450(const TRequestFacts& request, TAnswer answer, const TResponder& responder);
std::string MakeResponse500(const TRequestFacts& request, TAnswer answer, const TResponder& responder);

} // namespace simcommon
