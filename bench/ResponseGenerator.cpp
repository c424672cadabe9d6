// Writes COUNT distinct invoice responses, generated as the simulators answer invoices, for the rendering and
// retrieval benchmarks: response-NNNN.xml, and beside each the control-port body that files it with the Box
// simulator, filing-NNNN.json. The set cycles through the kinds of answer a practice receives, each in
// German, French and Italian. Usage: make_responses INVOICE450 INVOICE500 DIR COUNT
#include "ResponseDetails.hpp"
#include "simcommon/InvoiceResponse.hpp"

#include <array>
#include <boost/json/serialize.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Replaces the RECEIVER placeholder in the invoices and sends every filing, so invoice, response
// and filing name the same insurer.
constexpr const char* InsurerGln = "7601000000002";

// The test fixture invoices name their receiver RECEIVER; the insurer that answers here is the receiver.
std::string ReadInvoice(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::string invoice = text.str();
    const std::string placeholder = "RECEIVER";
    // The search resumes at the inserted GLN, which contains no placeholder, so each occurrence is
    // replaced once.
    for (auto at = invoice.find(placeholder); at != std::string::npos; at = invoice.find(placeholder, at)) {
        invoice.replace(at, placeholder.size(), InsurerGln);
    }
    return invoice;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Truncates, so a rerun overwrites the earlier set.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string Numbered(const std::string& folder, const char* stem, int number, const char* extension) {
    char name[64];
    // Zero-padded to four digits, so number 8 gives "/response-0008.xml"; larger numbers just grow
    // wider.
    std::snprintf(name, sizeof name, "/%s-%04d.%s", stem, number, extension);
    return folder + name;
}

enum class TDetail { None, ServiceLines, SecondError };

struct TKind {
    simcommon::TInvoiceVersion Version;
    simcommon::TAnswer Answer;
    bool TiersPayant;
    TDetail Detail;
};

using simcommon::TAnswer;
using simcommon::TInvoiceVersion;

// A pending answer to a tiers-garant invoice of version 5.0 is its notification.
constexpr TKind Kinds[] = {
    {TInvoiceVersion::V450, TAnswer::Accepted, true, TDetail::None},
    {TInvoiceVersion::V450, TAnswer::Rejected, true, TDetail::SecondError},
    {TInvoiceVersion::V450, TAnswer::Pending, true, TDetail::None},
    {TInvoiceVersion::V500, TAnswer::Accepted, true, TDetail::ServiceLines},
    {TInvoiceVersion::V500, TAnswer::Pending, false, TDetail::None},
    {TInvoiceVersion::V500, TAnswer::Rejected, true, TDetail::SecondError},
};
constexpr const char* Languages[] = {"de", "fr", "it"};

std::string MakeResponse(const TKind& kind, const simcommon::TRequestFacts& request,
                         const simcommon::TResponder& insurer) {
    const std::string response = simcommon::MakeInvoiceResponse(request, kind.Answer, insurer);
    // Every detail builds on the simulator's plain answer; None returns it unchanged.
    switch (kind.Detail) {
    case TDetail::ServiceLines:
        return bench::WithServiceLines(response, request);
    case TDetail::SecondError:
        return bench::WithSecondError(response);
    case TDetail::None:
        break;
    }
    return response;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_responses INVOICE450 INVOICE500 DIR COUNT\n";
        return 2;
    }
    // Index 0 holds the version 4.5 invoice and index 1 the 5.0 one, which is how the Kind's
    // version picks it below.
    const std::array<simcommon::TRequestFacts, 2> invoices{simcommon::ReadRequestFacts(ReadInvoice(argv[1])),
                                                           simcommon::ReadRequestFacts(ReadInvoice(argv[2]))};
    const simcommon::TResponder insurer{InsurerGln, "Bench Versicherung", "Hauptstrasse 1", "3000", "Bern"};
    const std::string folder = argv[3];
    // std::stoi throws on a non-number; a count of zero or less writes nothing.
    const int count = std::stoi(argv[4]);
    for (int number = 1; number <= count; ++number) {
        const auto index = static_cast<std::size_t>(number - 1);
        // The kinds repeat every six responses, and the language advances once per round of six,
        // so a full round of kinds and languages takes eighteen responses. For example, number 8
        // gives index 7, kind 1 (a rejected 4.5 answer) and language "fr".
        const TKind& kind = Kinds[index % std::size(Kinds)];
        // Taken by value, so the overrides below never leak into the next response.
        simcommon::TRequestFacts request = invoices[kind.Version == TInvoiceVersion::V450 ? 0 : 1];
        request.TiersPayant = kind.TiersPayant;
        request.Language = Languages[index / std::size(Kinds) % std::size(Languages)];
        request.RequestId = "R-BENCH-" + std::to_string(number);
        // Each response carries its own amount, so number 8 bills "108.50".
        request.Amount = std::to_string(100 + number) + ".50";
        const std::string response = MakeResponse(kind, request, insurer);
        WriteFile(Numbered(folder, "response", number, "xml"), response);
        // The filing embeds the response text itself, with the request id as its document
        // reference.
        WriteFile(Numbered(folder, "filing", number, "json"),
                  boost::json::serialize(boost::json::object{{"senderGln", InsurerGln},
                                                             {"documentReference", request.RequestId},
                                                             {"document", response}}));
    }
    return 0;
}
