#pragma once

#include <boost/json.hpp>
#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace simcommon {

// What an insurer sends back once an upload addressed to it is done.
enum class TAnswer { None, Accepted, Rejected, Pending };

TAnswer AnswerFromText(const std::string& text);
std::string AnswerText(TAnswer answer);

struct TParticipant {
    boost::json::object Record; // exactly what "ela/participants" serves
    TAnswer Answer = TAnswer::None;
};

// The MediData participant directory as the simulator serves it, with a look-up by receiver GLN.
class TParticipantDirectory {
public:
    // `count` made-up participants: insurers of every law type, some answering, some not, with valid GLNs.
    static TParticipantDirectory Generate(unsigned count);
    // A JSON array of participant objects as the Box serves them; a member "answer" ("accepted", "rejected",
    // "pending") marks an answering insurer and is kept out of what is served.
    static TParticipantDirectory Load(const std::filesystem::path& file);

    const TParticipant* Find(const std::string& gln) const;
    std::size_t Size() const noexcept { return FParticipants.size(); }
    const TParticipant& At(std::size_t index) const { return FParticipants.at(index); }

private:
    void Add(TParticipant participant);

    std::vector<TParticipant> FParticipants;
    std::unordered_map<std::string, std::size_t> FByGln;
};

// Completes twelve digits with the GS1 check digit into a thirteen-digit GLN.
std::string GlnWithCheckDigit(const std::string& twelveDigits);
bool IsValidGln(const std::string& text);

} // namespace simcommon
