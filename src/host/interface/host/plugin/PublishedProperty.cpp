/*
 * Converts a user's text to a published property's typed value and back. ParsePropertyValue first
 * parses by Kind, refusing bad text with a message built from what that kind accepts. It then
 * applies the property's optional Problem check. FormatPropertyValue reads through Get and masks
 * secrets, so tools need only the property description.
 */
#include "host/plugin/PublishedProperty.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"

#include <optional>

namespace host {

namespace {

std::string Accepted(const TPublishedProperty& property) {
    switch (property.Kind) {
    case TPropertyKind::Text:
        return "any text";
    case TPropertyKind::Boolean:
        return "true or false";
    case TPropertyKind::Integer:
        // Bounds are inclusive, as in the parse check.
        return "an integer from " + std::to_string(property.Minimum) + " to " +
               std::to_string(property.Maximum);
    case TPropertyKind::Enumeration: {
        std::string names;
        for (std::size_t i = 0; i < property.Values.size(); ++i) {
            // Values {"low","high"} give "0 (low), 1 (high)"; an empty list gives empty text.
            names += (i == 0 ? "" : ", ") + std::to_string(i) + " (" + property.Values[i] + ")";
        }
        return names;
    }
    }
    return {};
}

Exception Refused(const TPublishedProperty& property, const std::string& text) {
    return Exception("Invalid value \"" + text + "\" for " + property.StorageKey + ": expected " +
                     Accepted(property));
}

TVariant ParseTypedValue(const TPublishedProperty& property, const std::string& text) {
    switch (property.Kind) {
    case TPropertyKind::Text:
        return TVariant(text);
    case TPropertyKind::Boolean:
        // Only these exact spellings count; "TRUE" or "Yes" is refused.
        if (text == "true" || text == "True" || text == "1" || text == "yes") {
            return TVariant(true);
        }
        if (text == "false" || text == "False" || text == "0" || text == "no") {
            return TVariant(false);
        }
        throw Refused(property, text);
    case TPropertyKind::Integer: {
        const auto number = TryStrToInt64(text);
        // A non-number and an out-of-range number get the same refusal: with range 1 to 10, both
        // "11" and "x" throw.
        if (!number || *number < property.Minimum || *number > property.Maximum) {
            throw Refused(property, text);
        }
        return TVariant(*number);
    }
    case TPropertyKind::Enumeration: {
        // A name match wins over number parsing: with Values {"2","x"}, the text "2" yields
        // ordinal 0, not 2.
        for (std::size_t i = 0; i < property.Values.size(); ++i) {
            if (text == property.Values[i]) {
                return TVariant(static_cast<std::int64_t>(i));
            }
        }
        const auto number = TryStrToInt64(text);
        // A plain ordinal is accepted when below Values.size(): with two values, "1" gives 1 and
        // "2" throws.
        if (!number || *number < 0 || static_cast<std::size_t>(*number) >= property.Values.size()) {
            throw Refused(property, text);
        }
        return TVariant(*number);
    }
    }
    throw Refused(property, text);
}

} // namespace

TVariant ParsePropertyValue(const TPublishedProperty& property, const std::string& text) {
    TVariant value = ParseTypedValue(property, text);
    if (property.Problem) {
        // Runs only after the type parse succeeded, so Problem sees a value of the property's
        // kind; empty text means the value is acceptable.
        if (const std::string problem = property.Problem(value); !problem.empty()) {
            throw Exception("Invalid value \"" + text + "\" for " + property.StorageKey + ": " + problem);
        }
    }
    return value;
}

std::string FormatPropertyValue(const TPublishedProperty& property) {
    const TVariant value = property.Get();
    if (property.Secret) {
        // An unset secret shows as empty, so a user can tell set from unset without seeing the
        // value.
        return value.AsString().empty() ? std::string() : std::string("***");
    }
    if (property.Kind == TPropertyKind::Boolean) {
        return value.AsBoolean() ? "true" : "false";
    }
    return value.AsString();
}

} // namespace host
