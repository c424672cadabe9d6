/*
 * Writes a list of name–value pairs in the byte format the header describes and reads it back.
 * Small helpers write fixed-width little-endian integers and length-prefixed texts. TBoundedReader
 * does the reading side and checks each read against the bytes still in the stream, and ReadValue
 * decodes one typed value through it. LoadFromStream builds the entries in a separate list and
 * moves them in only at the end, so a failure part way through leaves the list as it was. ToBytes
 * and FromBytes run the stream methods over a memory stream.
 */
#include "host/core/NamedVariantList.hpp"

#include "host/core/Exception.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace host {

namespace {

// Written first by SaveToStream and compared byte for byte by LoadFromStream.
constexpr std::array<std::uint8_t, 4> Magic{'N', 'V', 'L', '1'};

// Returns the exception rather than throwing it, so callers write `throw Damaged(...)` and every
// load failure shares one message prefix.
Exception Damaged(const std::string& what) {
    return Exception("Named value list is damaged: " + what);
}

// Byte i holds bits 8i to 8i+7, least significant first: 0x01020304 is written as 04 03 02 01.
void WriteUInt32(TStream& stream, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    stream.Write(bytes.data(), bytes.size());
}

// The same little-endian layout as WriteUInt32, over eight bytes.
void WriteUInt64(TStream& stream, std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    stream.Write(bytes.data(), bytes.size());
}

// The check comes before anything is written, so a text longer than the four-byte length prefix
// can count raises without leaving a partial entry.
void WriteText(TStream& stream, const std::string& text) {
    if (text.size() > UINT32_MAX) {
        throw Exception("Named value list: a text is too long to be stored");
    }
    WriteUInt32(stream, static_cast<std::uint32_t>(text.size()));
    stream.Write(text.data(), text.size());
}

// Reads from a stream without ever asking it for more than it still holds.
class TBoundedReader {
public:
    explicit TBoundedReader(TStream& stream) : FStream(stream) {}

    // Size minus position, clamped to zero, so a stream positioned past its end counts as empty
    // instead of wrapping to a huge unsigned number.
    std::uint64_t Remaining() {
        const std::int64_t left = FStream.Size() - FStream.Position();
        return left > 0 ? static_cast<std::uint64_t>(left) : 0;
    }

    // Checks the whole count first, so a short stream raises Damaged naming the part that is cut
    // off, instead of ReadBuffer's generic read error.
    void Take(void* buffer, std::size_t count, const char* what) {
        if (Remaining() < count) {
            throw Damaged(std::string("it ends inside ") + what);
        }
        FStream.ReadBuffer(buffer, count);
    }

    std::uint8_t UInt8(const char* what) {
        std::uint8_t value = 0;
        Take(&value, 1, what);
        return value;
    }

    // Rebuilds the value from the little-endian bytes that WriteUInt32 wrote.
    std::uint32_t UInt32(const char* what) {
        std::array<std::uint8_t, 4> bytes{};
        Take(bytes.data(), bytes.size(), what);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        }
        return value;
    }

    std::uint64_t UInt64(const char* what) {
        std::array<std::uint8_t, 8> bytes{};
        Take(bytes.data(), bytes.size(), what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        }
        return value;
    }

    std::string Text(const char* what) {
        const std::uint32_t length = UInt32(what);
        // Checks the announced length before the string is allocated, so a forged length of about
        // four billion in a ten-byte stream raises instead of allocating gigabytes.
        if (Remaining() < length) {
            throw Damaged(std::string("it ends inside ") + what);
        }
        std::string text(length, '\0');
        Take(text.data(), length, what);
        return text;
    }

private:
    TStream& FStream;
};

// The type byte is cast to the enum before the switch. A byte that matches no case falls out of
// the switch to the final throw, so type 9 raises "unknown value type 9".
TVariant ReadValue(TBoundedReader& reader) {
    const std::uint8_t type = reader.UInt8("a value type");
    switch (static_cast<TVariantType>(type)) {
    case TVariantType::Null:
        return {};
    case TVariantType::Boolean: {
        const std::uint8_t flag = reader.UInt8("a Boolean value");
        if (flag > 1) {
            throw Damaged("a Boolean value is neither 0 nor 1");
        }
        return TVariant(flag == 1);
    }
    case TVariantType::Integer:
        // The 64 bits are read back as two's complement, so eight 0xFF bytes give -1.
        return TVariant(static_cast<std::int64_t>(reader.UInt64("an integer value")));
    case TVariantType::Float:
        // bit_cast restores the exact IEEE bits, including NaN payloads and negative zero.
        return TVariant(std::bit_cast<double>(reader.UInt64("a floating-point value")));
    case TVariantType::Text:
        return TVariant(reader.Text("a text value"));
    }
    throw Damaged("unknown value type " + std::to_string(type));
}

} // namespace

TNamedVariantList::TNamedVariantList() = default;
TNamedVariantList::~TNamedVariantList() = default;

// Shared bounds check for Name and Value; index 3 in a list of three raises "Named value index out
// of range: 3 (count 3)".
const std::pair<std::string, TVariant>& TNamedVariantList::Entry(int index) const {
    if (index < 0 || index >= Count()) {
        throw Exception("Named value index out of range: " + std::to_string(index) + " (count " +
                        std::to_string(Count()) + ")");
    }
    return FItems[static_cast<std::size_t>(index)];
}

const std::string& TNamedVariantList::Name(int index) const {
    return Entry(index).first;
}

const TVariant& TNamedVariantList::Value(int index) const {
    return Entry(index).second;
}

// A linear search with exact, case-sensitive comparison.
int TNamedVariantList::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].first == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TVariant TNamedVariantList::ValueOf(const std::string& name) const {
    const int index = IndexOf(name);
    return index >= 0 ? FItems[static_cast<std::size_t>(index)].second : TVariant();
}

// Goes through IndexOf so that a name never appears twice; a replaced value keeps its position,
// and that order is the order SaveToStream writes.
void TNamedVariantList::SetValue(const std::string& name, TVariant value) {
    const int index = IndexOf(name);
    if (index >= 0) {
        FItems[static_cast<std::size_t>(index)].second = std::move(value);
    } else {
        FItems.emplace_back(name, std::move(value));
    }
}

void TNamedVariantList::SaveToStream(TStream& stream) const {
    stream.Write(Magic.data(), Magic.size());
    WriteUInt32(stream, static_cast<std::uint32_t>(FItems.size()));
    for (const auto& [name, value] : FItems) {
        WriteText(stream, name);
        // The type byte is the enum's underlying value, so the enum's numbering is part of the
        // stored format.
        const auto type = static_cast<std::uint8_t>(value.Type());
        stream.Write(&type, 1);
        switch (value.Type()) {
        case TVariantType::Null:
            break;
        case TVariantType::Boolean: {
            const std::uint8_t flag = value.AsBoolean() ? 1 : 0;
            stream.Write(&flag, 1);
            break;
        }
        case TVariantType::Integer:
            WriteUInt64(stream, static_cast<std::uint64_t>(value.AsInt64()));
            break;
        case TVariantType::Float:
            WriteUInt64(stream, std::bit_cast<std::uint64_t>(value.AsDouble()));
            break;
        case TVariantType::Text:
            WriteText(stream, value.AsString());
            break;
        }
    }
}

void TNamedVariantList::LoadFromStream(TStream& stream) {
    TBoundedReader reader(stream);
    std::array<std::uint8_t, 4> magic{};
    reader.Take(magic.data(), magic.size(), "the header");
    if (magic != Magic) {
        throw Damaged("it does not start with the list header");
    }
    const std::uint32_t count = reader.UInt32("the entry count");
    // Every entry takes at least five bytes (name length and type), which bounds a forged count.
    if (count > reader.Remaining() / 5) {
        // With 12 bytes left, at most two entries fit, so a count of 3 raises here before any
        // entry is read.
        throw Damaged("it announces more entries than it holds");
    }
    TNamedVariantList loaded;
    // Names seen so far, so that a forged list of many names is refused in linear time.
    std::unordered_set<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name = reader.Text("a name");
        if (!names.insert(name).second) {
            // Only the first 40 bytes of the name go into the message, so a huge forged name does
            // not produce a huge message.
            throw Damaged("the name \"" + name.substr(0, 40) + "\" appears twice");
        }
        TVariant value = ReadValue(reader);
        loaded.FItems.emplace_back(std::move(name), std::move(value));
    }
    // Reached only when every entry has parsed; any bytes after the last entry are left unread
    // rather than refused.
    FItems = std::move(loaded.FItems);
}

TBytes TNamedVariantList::ToBytes() const {
    TMemoryStream stream;
    // The fresh stream starts empty at position 0, so its bytes are exactly the encoding.
    SaveToStream(stream);
    return stream.Bytes();
}

TNamedVariantList TNamedVariantList::FromBytes(const TBytes& bytes) {
    // Reads from the start of a stream over a copy of the bytes and raises the same exceptions
    // LoadFromStream raises.
    TMemoryStream stream(bytes);
    TNamedVariantList list;
    list.LoadFromStream(stream);
    return list;
}

} // namespace host
