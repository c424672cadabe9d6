/*
 * Holds the participant directory the simulator serves, either generated or read from a JSON file,
 * together with each participant's scripted answer. Generate and Load both pass every participant
 * through Add, which stores it in a vector and indexes it by its string glnReceiver. Find then
 * looks participants up by GLN. Answers are also converted to and from their text form here.
 */
#include "simcommon/Participants.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace simcommon {

namespace json = boost::json;

namespace {

struct TPlace {
    const char* Zip;
    const char* Town;
    const char* Street;
};

constexpr std::array<TPlace, 8> Places{{{"8001", "Zürich", "Bahnhofstrasse"},
                                        {"3001", "Bern", "Laupenstrasse"},
                                        {"4002", "Basel", "Aeschengraben"},
                                        {"1211", "Genève", "Rue du Rhône"},
                                        {"1001", "Lausanne", "Avenue de la Gare"},
                                        {"6900", "Lugano", "Via Pretorio"},
                                        {"6002", "Luzern", "Pilatusstrasse"},
                                        {"9001", "St. Gallen", "Rosenbergstrasse"}}};

// One kind of participant per slot of a repeating pattern, so every count of at least six holds all kinds.
struct TKind {
    const char* NamePrefix;
    std::array<const char*, 2> LawTypes;
    bool HasBagNumber;
    TAnswer Answer;
};

constexpr std::array<TKind, 6> Kinds{
    {{"Krankenkasse Helvetia", {"KVG", "VVG"}, true, TAnswer::Accepted},
     {"Assurance maladie Romande", {"KVG", nullptr}, true, TAnswer::Rejected},
     {"Unfallversicherung Alpina", {"UVG", nullptr}, true, TAnswer::Pending},
     {"Krankenversicherung Ticino", {"KVG", "VVG"}, true, TAnswer::None},
     {"IV-Stelle Kanton", {"IVG", nullptr}, false, TAnswer::None},
     {"Trustcenter Ärztekasse", {nullptr, nullptr}, false, TAnswer::None}}};

TParticipant MakeParticipant(unsigned index) {
    // Kinds repeat every six indices and places every eight, so index 7 gets the second kind and
    // the eighth place.
    const TKind& kind = Kinds[index % Kinds.size()];
    const TPlace& place = Places[index % Places.size()];
    std::string body = std::to_string(index);
    // Left-pads the index to six digits after the six-digit prefix, making the twelve digits
    // GlnWithCheckDigit needs; index 7 gives "760100000007".
    body = "760100" + std::string(6 - std::min<std::size_t>(6, body.size()), '0') + body;

    json::object record;
    record["glnReceiver"] = GlnWithCheckDigit(body);
    if (kind.HasBagNumber) {
        // Only kinds marked with a bag number get one, for example 1007 for index 7.
        record["bagNumber"] = 1000 + index;
    }
    record["name"] = std::string(kind.NamePrefix) + " " + std::to_string(index + 1);
    // House numbers cycle from 1 to 90 by index, and names are numbered from 1.
    record["street"] = std::string(place.Street) + " " + std::to_string(index % 90 + 1);
    record["zipCode"] = place.Zip;
    record["town"] = place.Town;
    json::array lawTypes;
    for (const char* lawType : kind.LawTypes) {
        // Null slots are skipped, so a kind with no law type gets an empty array.
        if (lawType) {
            lawTypes.emplace_back(lawType);
        }
    }
    record["lawTypes"] = std::move(lawTypes);
    return {std::move(record), kind.Answer};
}

} // namespace

TAnswer AnswerFromText(const std::string& text) {
    if (text == "accepted") {
        return TAnswer::Accepted;
    }
    if (text == "rejected") {
        return TAnswer::Rejected;
    }
    if (text == "pending") {
        return TAnswer::Pending;
    }
    // Only the three lower-case texts are accepted; "none" or any other text throws.
    throw std::invalid_argument("answer must be accepted, rejected or pending: " + text);
}

std::string AnswerText(TAnswer answer) {
    switch (answer) {
    case TAnswer::Accepted:
        return "accepted";
    case TAnswer::Rejected:
        return "rejected";
    case TAnswer::Pending:
        return "pending";
    case TAnswer::None:
        break;
    }
    // None, and any value outside the listed cases, gives "none".
    return "none";
}

TParticipantDirectory TParticipantDirectory::Generate(unsigned count) {
    // Beyond 999999 the index would no longer fit the six digits MakeParticipant pads it to.
    if (count > 999999) {
        throw std::invalid_argument("at most 999999 participants can be generated");
    }
    TParticipantDirectory directory;
    for (unsigned i = 0; i < count; ++i) {
        directory.Add(MakeParticipant(i));
    }
    return directory;
}

TParticipantDirectory TParticipantDirectory::Load(const std::filesystem::path& file) {
    std::ifstream stream{file, std::ios::binary};
    if (!stream) {
        throw std::runtime_error("cannot read participants file " + file.string());
    }
    std::ostringstream text;
    // Reads the whole file into memory; json::parse throws on text that is not valid JSON.
    text << stream.rdbuf();
    const json::value parsed = json::parse(text.str());
    if (!parsed.is_array()) {
        throw std::runtime_error("participants file must hold a JSON array: " + file.string());
    }
    TParticipantDirectory directory;
    for (const json::value& element : parsed.as_array()) {
        if (!element.is_object()) {
            throw std::runtime_error("every participant must be a JSON object: " + file.string());
        }
        TParticipant participant{element.as_object(), TAnswer::None};
        // The answer member is read and erased before Add, so the served record never shows it. A
        // text other than the three answers throws.
        if (const auto* answer = participant.Record.if_contains("answer")) {
            participant.Answer = AnswerFromText(std::string(answer->as_string()));
            participant.Record.erase("answer");
        }
        directory.Add(std::move(participant));
    }
    return directory;
}

const TParticipant* TParticipantDirectory::Find(const std::string& gln) const {
    const auto found = FByGln.find(gln);
    // The pointer refers into FParticipants and stays usable while the directory is alive.
    return found == FByGln.end() ? nullptr : &FParticipants[found->second];
}

void TParticipantDirectory::Add(TParticipant participant) {
    if (const auto* gln = participant.Record.if_contains("glnReceiver"); gln && gln->is_string()) {
        // Records without a string glnReceiver are kept but cannot be found. For a repeated GLN
        // the later record wins the look-up, while both stay in the list.
        FByGln[std::string(gln->as_string())] = FParticipants.size();
    }
    FParticipants.push_back(std::move(participant));
}

} // namespace simcommon
