/*
 * Tests TVariant's conversions among null, Boolean, integer, floating and text values, and tests
 * that an outer handler can change an Exception's message before rethrowing it. Each row of the
 * first table checks AsBoolean, AsInt64, AsDouble and AsString on the same value. A second table
 * lists conversions that must throw Exception.
 */
#include "host/core/Variant.hpp"

#include "host/core/Exception.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace host {
namespace {

TEST(Variant, ConvertsAmongTheKinds) {
    const struct {
        const char* Case;
        // Built from each row's literal through TVariant's converting constructors.
        TVariant Value;
        bool Boolean;
        std::int64_t Integer;
        double Float;
        std::string Text;
    } cases[] = {
        {"null", TVariant(), false, 0, 0.0, ""},
        {"true", true, true, 1, 1.0, "True"},
        {"false", false, false, 0, 0.0, "False"},
        {"zero", 0, false, 0, 0.0, "0"},
        {"negative integer", -5, true, -5, -5.0, "-5"},
        {"int64 max", std::numeric_limits<std::int64_t>::max(), true,
         std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0, "9223372036854775807"},
        {"fraction rounds to nearest", 2.75, true, 3, 2.75, "2.75"},
        {"negative fraction rounds to nearest", -2.75, true, -3, -2.75, "-2.75"},
        {"decimal text", "1", true, 1, 1.0, "1"},
        {"text zero", "0", false, 0, 0.0, "0"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Case);
        EXPECT_EQ(entry.Value.AsBoolean(), entry.Boolean);
        // Fractions round to the nearest integer, so 2.75 gives 3 and -2.75 gives -3; true and
        // false give 1 and 0.
        EXPECT_EQ(entry.Value.AsInt64(), entry.Integer);
        EXPECT_EQ(entry.Value.AsDouble(), entry.Float);
        // Booleans print as True and False, and null prints as empty text.
        EXPECT_EQ(entry.Value.AsString(), entry.Text);
    }
    // Boolean text is accepted whatever its case, as "True" and "false" show.
    EXPECT_TRUE(TVariant("True").AsBoolean());
    EXPECT_FALSE(TVariant("false").AsBoolean());
    // The int64 minimum parses from text, while text one above the maximum raises in the next
    // test.
    EXPECT_EQ(TVariant("-9223372036854775808").AsInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TVariant("1.25").AsDouble(), 1.25);
    EXPECT_EQ(TVariant("42").AsInt64(), 42);
}

TEST(Variant, ConversionsThatCannotBeMadeRaise) {
    const struct {
        const char* Case;
        // Wrapped in a function so that each conversion runs inside EXPECT_THROW.
        std::function<void()> Convert;
    } cases[] = {
        {"word as integer", [] { TVariant("abc").AsInt64(); }},
        {"word as float", [] { TVariant("abc").AsDouble(); }},
        {"word as Boolean", [] { TVariant("yes").AsBoolean(); }},
        {"empty text as integer", [] { TVariant("").AsInt64(); }},
        {"empty text as float", [] { TVariant("").AsDouble(); }},
        {"empty text as Boolean", [] { TVariant("").AsBoolean(); }},
        {"fraction text as integer", [] { TVariant("1.5").AsInt64(); }},
        {"trailing blank as integer", [] { TVariant("12 ").AsInt64(); }},
        {"too large text as integer", [] { TVariant("9223372036854775808").AsInt64(); }},
        {"NaN as integer", [] { TVariant(std::numeric_limits<double>::quiet_NaN()).AsInt64(); }},
        {"infinity as integer", [] { TVariant(std::numeric_limits<double>::infinity()).AsInt64(); }},
        {"2^63 as integer", [] { TVariant(9223372036854775808.0).AsInt64(); }},
        {"-1e19 as integer", [] { TVariant(-1e19).AsInt64(); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Case);
        // Text must be a whole number with no blanks and no fraction. A double must be finite and
        // within int64: 2^63 is just above the maximum, and -1e19 is below the minimum.
        EXPECT_THROW(entry.Convert(), Exception);
    }
}

TEST(Exception, AnOuterLayerCanExtendTheMessageAndRethrowTheSameObject) {
    try {
        try {
            throw EAbort();
        } catch (Exception& error) {
            // The handler holds a non-const reference, so the change is made to the object that
            // throw; rethrows, not to a copy.
            error.AppendToMessage(" while sending");
            throw;
        }
    } catch (const EAbort& error) {
        // what() reflects the appended text as well as the message, starting from EAbort's own
        // text.
        EXPECT_STREQ(error.what(), "Operation aborted while sending");
    }

    try {
        try {
            throw EAssertionFailed("inner");
        } catch (Exception& error) {
            // SetMessage replaces the whole message, and what() must follow it too.
            error.SetMessage("outer: " + error.Message());
            throw;
        }
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(error.Message(), "outer: inner");
        EXPECT_STREQ(error.what(), "outer: inner");
    }
}

} // namespace
} // namespace host
