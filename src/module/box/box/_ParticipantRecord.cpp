/*
 * Packs a participant's six kept members into bytes and reads them back. AppendPackedParticipant
 * writes two kind bytes, a flag byte and length-prefixed texts. Unpack checks one packed record
 * against its bounds and notes where its texts start. The accessors then walk those texts again
 * without bounds checks, relying on that first check. A record holds only a pointer, so its bytes
 * must outlive it.
 */
#include "box/_ParticipantRecord.hpp"

#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"

#include <array>
#include <boost/json/value.hpp>
#include <charconv>
#include <stdexcept>
#include <string>

namespace medidata {

namespace {

namespace json = boost::json;

// Indexed by the TParticipantMember value, so the names must stay in the enum's order; the packing
// order of the texts follows it too.
constexpr std::array<std::string_view, ParticipantMemberCount> MemberNames{
    "glnReceiver", "name", "street", "zipCode", "town", "bagNumber"};

constexpr std::uint8_t BagIntegerFlag = 1;
constexpr std::uint8_t LawTypesFlag = 2;

// Only strings and other scalars get packed text; a missing or textless member takes no bytes
// after the header.
bool HasText(TMemberKind kind) {
    return kind == TMemberKind::String || kind == TMemberKind::OtherScalar;
}

TMemberKind KindOf(const json::value* value) {
    if (value == nullptr) {
        return TMemberKind::Missing;
    }
    if (value->is_string()) {
        return TMemberKind::String;
    }
    return value->is_number() || value->is_bool() ? TMemberKind::OtherScalar : TMemberKind::NoText;
}

// Seven bits per byte, lowest first, with the high bit marking that more bytes follow: 300 packs
// as 0xAC 0x02. Because of the do-while, 0 still writes the single byte 0x00.
void AppendLength(host::TBytes& packed, std::size_t length) {
    do {
        const auto low = static_cast<std::uint8_t>(length & 0x7Fu);
        length >>= 7;
        packed.push_back(length == 0 ? low : static_cast<std::uint8_t>(low | 0x80u));
    } while (length != 0);
}

[[noreturn]] void Damaged() {
    throw host::Exception("The stored participant records are damaged");
}

// A length of at most five bytes (below 32 GiB), never read beyond `end`.
std::size_t ReadLength(const std::uint8_t*& cursor, const std::uint8_t* end) {
    std::size_t length = 0;
    // Reads at most five groups of seven bits. A fifth byte that still has its high bit set, or
    // bytes running out at end, mark the record as damaged.
    for (int shift = 0; shift < 35; shift += 7) {
        if (cursor == end) {
            Damaged();
        }
        const std::uint8_t byte = *cursor++;
        length |= static_cast<std::size_t>(byte & 0x7Fu) << shift;
        if ((byte & 0x80u) == 0) {
            return length;
        }
    }
    Damaged();
}

// A length of a record that was checked when it was unpacked.
std::size_t ReadCheckedLength(const std::uint8_t*& cursor) {
    // No end check here, because Unpack has already walked these same lengths with ReadLength
    // against the end of the page.
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *cursor++;
        length |= static_cast<std::size_t>(byte & 0x7Fu) << shift;
        if ((byte & 0x80u) == 0) {
            return length;
        }
    }
}

// The position of the member's text among the packed texts: its length, then its bytes.
const std::uint8_t* SkipText(const std::uint8_t* cursor, const std::uint8_t* end) {
    const std::size_t length = ReadLength(cursor, end);
    if (static_cast<std::size_t>(end - cursor) < length) {
        Damaged();
    }
    return cursor + length;
}

int MemberOfName(std::string_view name) {
    for (int member = 0; member < ParticipantMemberCount; ++member) {
        if (MemberNames[static_cast<std::size_t>(member)] == name) {
            return member;
        }
    }
    return -1;
}

} // namespace

std::string_view TParticipantMemberValue::as_string() const {
    if (FKind != TMemberKind::String) {
        throw std::invalid_argument("The participant's member is not a string");
    }
    return FText;
}

TParticipantRecord TParticipantRecord::Unpack(const std::uint8_t* packed, const std::uint8_t* end,
                                              std::size_t& size) {
    // Three header bytes, two of kinds and one of flags, must be present before any text is looked
    // at.
    if (end - packed < 3) {
        Damaged();
    }
    TParticipantRecord record;
    record.FKinds = static_cast<std::uint16_t>(packed[0] | (packed[1] << 8));
    record.FFlags = packed[2];
    record.FTexts = packed + 3;
    const std::uint8_t* cursor = record.FTexts;
    // Walking every text both checks that the lengths stay within `end` and yields the packed size
    // the caller advances by.
    for (int member = 0; member < ParticipantMemberCount; ++member) {
        if (HasText(record.Kind(static_cast<TParticipantMember>(member)))) {
            cursor = SkipText(cursor, end);
        }
    }
    size = static_cast<std::size_t>(cursor - packed);
    return record;
}

std::optional<std::string_view> TParticipantRecord::Scalar(TParticipantMember member) const {
    if (!HasText(Kind(member))) {
        return std::nullopt;
    }
    const std::uint8_t* cursor = FTexts;
    // Each call walks the texts of every earlier member, so reaching BagNumber steps over up to
    // five lengths.
    for (int before = 0; before < static_cast<int>(member); ++before) {
        if (HasText(Kind(static_cast<TParticipantMember>(before)))) {
            const std::size_t length = ReadCheckedLength(cursor);
            cursor += length;
        }
    }
    const std::size_t length = ReadCheckedLength(cursor);
    return std::string_view(reinterpret_cast<const char*>(cursor), length);
}

std::string_view TParticipantRecord::Gln() const {
    return Kind(TParticipantMember::Gln) == TMemberKind::String ? Text(TParticipantMember::Gln) : "";
}

std::optional<std::int64_t> TParticipantRecord::BagNumber() const {
    // The flag is set only when the Box sent a JSON int64. The kept text is parsed back, and
    // anything that is not one whole integer gives nothing.
    if ((FFlags & BagIntegerFlag) == 0) {
        return std::nullopt;
    }
    const std::string_view text = Text(TParticipantMember::BagNumber);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

bool TParticipantRecord::HasLawTypes() const noexcept {
    return (FFlags & LawTypesFlag) != 0;
}

bool TParticipantRecord::contains(std::string_view name) const {
    const int member = MemberOfName(name);
    // Unknown names give -1 and so false, as do kept members that were not sent.
    return member >= 0 && Kind(static_cast<TParticipantMember>(member)) != TMemberKind::Missing;
}

TParticipantMemberValue TParticipantRecord::at(std::string_view name) const {
    if (!contains(name)) {
        throw std::out_of_range("The participant has no member \"" + std::string(name) + "\"");
    }
    const auto member = static_cast<TParticipantMember>(MemberOfName(name));
    return {Kind(member), Text(member)};
}

void AppendPackedParticipant(host::TBytes& packed, const json::object& participant) {
    std::array<TMemberKind, ParticipantMemberCount> kinds{};
    std::uint16_t kindBits = 0;
    for (int member = 0; member < ParticipantMemberCount; ++member) {
        kinds[static_cast<std::size_t>(member)] =
            KindOf(participant.if_contains(MemberNames[static_cast<std::size_t>(member)]));
        // Member m takes bits 2m and 2m+1. For example, GLN and name as strings, zip a number,
        // town null and the rest missing give 1+4+128+768 = 901, stored low byte first as 0x85
        // 0x03, the order Unpack reads.
        kindBits |= static_cast<std::uint16_t>(static_cast<unsigned>(kinds[static_cast<std::size_t>(member)])
                                               << (2 * member));
    }
    const json::value* bagNumber = participant.if_contains("bagNumber");
    const json::value* lawTypes = participant.if_contains("lawTypes");
    // Boost.JSON keeps every integer that fits 64 signed bits as int64; larger ones fit no BAG number column.
    const bool bagInteger = bagNumber != nullptr && bagNumber->is_int64();
    // An empty or non-array "lawTypes" leaves the flag clear.
    const bool hasLawTypes = lawTypes != nullptr && lawTypes->is_array() && !lawTypes->as_array().empty();
    packed.push_back(static_cast<std::uint8_t>(kindBits & 0xFFu));
    packed.push_back(static_cast<std::uint8_t>(kindBits >> 8));
    packed.push_back(
        static_cast<std::uint8_t>((bagInteger ? BagIntegerFlag : 0) | (hasLawTypes ? LawTypesFlag : 0)));
    for (int member = 0; member < ParticipantMemberCount; ++member) {
        if (HasText(kinds[static_cast<std::size_t>(member)])) {
            // Each member's text is taken again by name through SafeAsString, and its length is
            // written before its bytes so that SkipText can step over it.
            const std::string text =
                host::TJSONUtils::SafeAsString(participant, MemberNames[static_cast<std::size_t>(member)]);
            AppendLength(packed, text.size());
            packed.insert(packed.end(), text.begin(), text.end());
        }
    }
}

} // namespace medidata
