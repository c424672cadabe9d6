/*
 * Tests the stored form of text: StrToStringData turns text into "SD:" followed by two upper-case
 * hex digits per byte, and empty text into an empty raw value; StringDataToStr decodes it back.
 * Raw values outside that form are returned unchanged when the second argument is true and raise
 * otherwise. StringDataToIntDef reads the decoded text as a 64-bit decimal and falls back to the
 * given default.
 */
#include "host/core/StringData.hpp"

#include "host/core/Exception.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace host {
namespace {

TEST(StringData, EncodesToTheStoredForm) {
    const struct {
        std::string Text;
        std::string Raw;
    } cases[] = {
        {"", ""},
        {"7601", "SD:37363031"},
        {"\xC3\xBC", "SD:C3BC"},
        {std::string("\0\xFF", 2), "SD:00FF"},
        {"a b", "SD:612062"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE("\"" + entry.Text + "\"");
        EXPECT_EQ(StrToStringData(entry.Text).Raw(), entry.Raw);
    }
}

TEST(StringData, RoundTripsAnyText) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    // "SD:37363031" already looks like the stored form, so it is encoded again and must decode to
    // itself rather than be taken as a raw value.
    const std::string texts[] = {
        "",
        "7601234567890",
        "2099988876514",
        "Zürich, Genève",
        "日本語 \U0001F1E8\U0001F1ED",
        "SD:37363031",
        everyByte,
    };
    for (const auto& text : texts) {
        SCOPED_TRACE("\"" + text.substr(0, 20) + "\"");
        const TStringData data = StrToStringData(text);
        EXPECT_EQ(data.IsEmpty(), text.empty());
        if (!text.empty()) {
            EXPECT_NE(data.Raw(), text) << "the raw form must not be the plain text";
        }
        EXPECT_EQ(StringDataToStr(data, false), text);
        EXPECT_EQ(StringDataToStr(TStringData::FromRaw(data.Raw()), false), text);
    }
}

TEST(StringData, RawValuesOutsideTheFormAreReturnedAsTheyStandOrRefused) {
    // Each value breaks the form in one way: no prefix, no digits, an odd digit count, lower case,
    // a non-hex character, an inner space, a lower-case prefix, a leading space or a wrong
    // separator.
    const std::string raws[] = {
        "7601234567890", // plain text stored before it was encoded
        "SD:",           // prefix without digits
        "SD:3",          // odd number of digits
        "SD:37363",
        "SD:c3bc", // the form uses upper-case digits only
        "SD:3G",         "SD:37 36", "sd:37", " SD:37", "SD;37",
    };
    for (const auto& raw : raws) {
        SCOPED_TRACE(raw);
        const TStringData data = TStringData::FromRaw(raw);
        EXPECT_EQ(StringDataToStr(data, true), raw);
        EXPECT_THROW(StringDataToStr(data, false), Exception);
    }
}

TEST(StringData, IntDefReadsTheDecodedTextAsADecimalInteger) {
    constexpr std::int64_t Default = -99;
    // One past the int64 maximum, a lone sign, a leading space, a decimal point and a trailing
    // letter all give the default rather than a partial or clamped number.
    const struct {
        std::string Text;
        std::int64_t Expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", Default},
        {"", Default},
        {"abc", Default},
        {"12a", Default},
        {" 12", Default},
        {"1.5", Default},
        {"-", Default},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE("\"" + entry.Text + "\"");
        EXPECT_EQ(StringDataToIntDef(StrToStringData(entry.Text), Default), entry.Expected);
    }
    // A raw value that does not decode gives the default instead of throwing.
    EXPECT_EQ(StringDataToIntDef(TStringData::FromRaw("SD:3"), Default), Default);
}

} // namespace
} // namespace host
