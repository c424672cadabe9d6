/*
 * Converts text to and from the string-data form the header describes. StrToStringData writes the
 * prefix and then two upper-case hex digits for each byte. Decode reverses this: it treats an
 * empty raw value as empty text and refuses anything else that lacks the prefix, has an odd or
 * zero number of digits, or uses other characters. StringDataToStr and StringDataToIntDef both go
 * through Decode and differ only in what they do with a value it refuses.
 */
#include "host/core/StringData.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"

#include <optional>
#include <string_view>

namespace host {

namespace {

constexpr std::string_view Prefix = "SD:";
constexpr char HexDigits[] = "0123456789ABCDEF";

// Upper-case only, matching what StrToStringData writes; 'a' gives -1 and makes the decode fail.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> Decode(std::string_view raw) {
    if (raw.empty()) {
        return std::string();
    }
    if (!raw.starts_with(Prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = raw.substr(Prefix.size());
    // "SD:" alone is refused, because the empty text is stored as an empty raw value, never as the
    // bare prefix.
    if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexValue(digits[i]);
        const int low = HexValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The digits '3' and '7' give 3 * 16 + 7 = 55, the byte for "7".
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return text;
}

} // namespace

TStringData TStringData::FromRaw(std::string raw) {
    return TStringData(std::move(raw));
}

TStringData StrToStringData(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    std::string raw(Prefix);
    raw.reserve(Prefix.size() + text.size() * 2);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        raw.push_back(HexDigits[byte >> 4]);
        raw.push_back(HexDigits[byte & 0x0F]);
    }
    return TStringData::FromRaw(std::move(raw));
}

std::string StringDataToStr(const TStringData& data, bool AcceptPlainText) {
    if (auto text = Decode(data.Raw())) {
        return *text;
    }
    if (AcceptPlainText) {
        return data.Raw();
    }
    // Only the first 40 characters of the raw value go into the message.
    throw Exception("Value is not in the host's string-data form: \"" + data.Raw().substr(0, 40) + "\"");
}

std::int64_t StringDataToIntDef(const TStringData& data, std::int64_t ADefault) {
    const auto text = Decode(data.Raw());
    // A refused raw value and an empty decoded text both give ADefault; "SD:3132" gives 12, while
    // "SD:3A" decodes to text that is no integer and gives the default.
    if (!text || text->empty()) {
        return ADefault;
    }
    return TryStrToInt64(*text).value_or(ADefault);
}

} // namespace host
