#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <string>

namespace host {

// The host's string-data form: how identifiers, addresses and EANs travel over the item interfaces and how
// some settings are stored. It is deliberately not the plain text, so that a forgotten conversion shows.
//
// Form (stable; stored data depends on it): the empty text stays empty; any other text becomes "SD:" followed
// by the upper-case hexadecimal digits of its UTF-8 bytes. "7601" becomes "SD:37363031".
class HOST_API TStringData {
public:
    TStringData() = default;

    // Wraps a value that already is in string-data form, e.g. as read back from storage.
    static TStringData FromRaw(std::string raw);

    const std::string& Raw() const noexcept { return FRaw; }
    bool IsEmpty() const noexcept { return FRaw.empty(); }

    friend bool operator==(const TStringData&, const TStringData&) = default;

private:
    explicit TStringData(std::string raw) : FRaw(std::move(raw)) {}
    std::string FRaw;
};

HOST_API TStringData StrToStringData(const std::string& text);

// Decodes string data. A raw value that is not in the string-data form is returned as it stands when
// `AcceptPlainText` is true (values stored before they were encoded, or typed in by hand); otherwise it
// raises host::Exception.
HOST_API std::string StringDataToStr(const TStringData& data, bool AcceptPlainText);

// The decoded text as a decimal integer, or `ADefault` when it is none.
HOST_API std::int64_t StringDataToIntDef(const TStringData& data, std::int64_t ADefault);

} // namespace host
