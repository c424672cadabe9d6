#pragma once

#include "host/core/Api.hpp"
#include "host/core/Stream.hpp"
#include "host/core/Variant.hpp"

#include <string>
#include <utility>
#include <vector>

namespace host {

// An ordered list of uniquely named values (names compared exactly).
//
// Byte format written by SaveToStream and read by LoadFromStream (stable; stored meta blocks depend on it);
// every integer is little-endian:
//
//   4 bytes  magic "NVL1"
//   4 bytes  entry count (unsigned)
//   per entry, in list order:
//     4 bytes  name length N (unsigned), then N bytes of UTF-8 name
//     1 byte   type: 0 null, 1 Boolean, 2 integer, 3 floating point, 4 text
//     value:   null: nothing; Boolean: 1 byte, 0 or 1; integer: 8 bytes two's complement;
//              floating point: 8 bytes IEEE 754 binary64; text: 4 bytes length L (unsigned), then L bytes
//              UTF-8
//
// Loading checks every length against the bytes the stream still holds before it reads or allocates, and
// refuses a wrong magic, an unknown type, a Boolean other than 0 or 1 and a repeated name with
// host::Exception. The list is changed only when loading succeeds.
class HOST_API TNamedVariantList {
public:
    TNamedVariantList();
    ~TNamedVariantList();

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // Raise host::Exception for an index out of range.
    const std::string& Name(int index) const;
    const TVariant& Value(int index) const;

    int IndexOf(const std::string& name) const;
    bool Exists(const std::string& name) const { return IndexOf(name) >= 0; }
    // The named value, or null when there is none.
    TVariant ValueOf(const std::string& name) const;
    // Sets a value; a new name goes to the end, an existing name keeps its place.
    void SetValue(const std::string& name, TVariant value);
    void Clear() { FItems.clear(); }

    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    TBytes ToBytes() const;
    static TNamedVariantList FromBytes(const TBytes& bytes);

    friend bool operator==(const TNamedVariantList&, const TNamedVariantList&) = default;

private:
    const std::pair<std::string, TVariant>& Entry(int index) const;

    std::vector<std::pair<std::string, TVariant>> FItems;
};

} // namespace host
