#pragma once

#include "host/core/Bytes.hpp"

#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace medidata {

// The members of a participant the module reads, in the order their texts are packed.
enum class TParticipantMember : std::uint8_t { Gln, Name, Street, Zip, Town, BagNumber };
inline constexpr int ParticipantMemberCount = 6;

// How a member came from the Box: missing, a string, another scalar (a number or a Boolean, kept in its JSON
// spelling), or a value without text form (null, an array, an object).
enum class TMemberKind : std::uint8_t { Missing, String, OtherScalar, NoText };

// A member as `TParticipantRecord::at` hands it out.
class TParticipantMemberValue {
public:
    TParticipantMemberValue(TMemberKind kind, std::string_view text) : FKind(kind), FText(text) {}
    // The text of a member that came as a string; raises std::invalid_argument for any other.
    std::string_view as_string() const;

private:
    TMemberKind FKind;
    std::string_view FText;
};

// One participant of the directory as the module uses it: the texts of the six members it reads, how each of
// them came, and whether the participant names law types. Everything else the Box sent about it is left out.
// A record is a view of its packed form (see AppendPackedParticipant), which lives as long as the records
// list that holds it.
class TParticipantRecord {
public:
    // The record packed at `packed`; `size` receives the packed length. Raises host::Exception when the bytes
    // up to `end` hold no whole record.
    static TParticipantRecord Unpack(const std::uint8_t* packed, const std::uint8_t* end, std::size_t& size);

    TMemberKind Kind(TParticipantMember member) const noexcept {
        return static_cast<TMemberKind>((FKinds >> (2 * static_cast<int>(member))) & 3u);
    }
    // The member's text when it is a scalar: a string as it stands, a number or Boolean in its JSON spelling.
    std::optional<std::string_view> Scalar(TParticipantMember member) const;
    // The scalar's text, or the empty text for a member that is missing or has none.
    std::string_view Text(TParticipantMember member) const { return Scalar(member).value_or(""); }
    // The receiving GLN when it came as a string, else the empty text.
    std::string_view Gln() const;
    // The BAG number when it came as a JSON integer that fits 64 signed bits.
    std::optional<std::int64_t> BagNumber() const;
    // Whether "lawTypes" is an array with at least one element.
    bool HasLawTypes() const noexcept;

    // The record read like the participant object it was made from, by the Box's member names
    // ("glnReceiver", "name", "street", "zipCode", "town", "bagNumber"): whether the member was sent, and the
    // member; `at` raises std::out_of_range for a member that was not sent or is not kept.
    bool contains(std::string_view name) const;
    TParticipantMemberValue at(std::string_view name) const;

private:
    const std::uint8_t* FTexts = nullptr;
    std::uint16_t FKinds = 0;
    std::uint8_t FFlags = 0;
};

// The participant object as the module keeps it.
using TJsonObject = TParticipantRecord;

// Appends the packed form of the participant: two bytes with the kinds of the six members (two bits each, the
// GLN's lowest), a byte of flags (1: the BAG number is a JSON integer, 2: law types are named), then for
// every member with a text, in member order, its length (unsigned LEB128) and its UTF-8 bytes.
void AppendPackedParticipant(host::TBytes& packed, const boost::json::object& participant);

} // namespace medidata
