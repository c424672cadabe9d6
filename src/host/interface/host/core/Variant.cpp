/*
 * Converts the value a TVariant holds to Boolean, 64-bit integer, double or text, choosing by
 * Type(), the index into FValue. Null gives false, 0, 0.0 or an empty text. A value that cannot be
 * converted raises host::Exception through CannotConvert. AsDouble sends null, Boolean and integer
 * values through AsInt64, and AsInt64 uses AsString to word the message for a float that does not
 * fit.
 */
#include "host/core/Variant.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace host {

namespace {

// Only the first 40 characters of the value enter the message, so a long text still gives a short
// message.
Exception CannotConvert(const std::string& text, const char* target) {
    return Exception("Could not convert variant value \"" + text.substr(0, 40) + "\" to " + target);
}

} // namespace

bool TVariant::AsBoolean() const {
    switch (Type()) {
    case TVariantType::Null:
        return false;
    case TVariantType::Boolean:
        return std::get<bool>(FValue);
    case TVariantType::Integer:
        return std::get<std::int64_t>(FValue) != 0;
    case TVariantType::Float:
        return std::get<double>(FValue) != 0.0;
    case TVariantType::Text: {
        const auto& text = std::get<std::string>(FValue);
        // Exactly these six spellings are accepted; "TRUE", "yes" or " true" with a leading space
        // raise.
        if (text == "True" || text == "true" || text == "1") {
            return true;
        }
        if (text == "False" || text == "false" || text == "0") {
            return false;
        }
        throw CannotConvert(text, "Boolean");
    }
    }
    return false;
}

std::int64_t TVariant::AsInt64() const {
    switch (Type()) {
    case TVariantType::Null:
        return 0;
    case TVariantType::Boolean:
        return std::get<bool>(FValue) ? 1 : 0;
    case TVariantType::Integer:
        return std::get<std::int64_t>(FValue);
    case TVariantType::Float: {
        // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The range is
        // [-2^63, 2^63), and both ends are exact doubles. NaN fails both comparisons, so it raises
        // too.
        const double value = std::round(std::get<double>(FValue));
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
            throw CannotConvert(AsString(), "Int64");
        }
        return static_cast<std::int64_t>(value);
    }
    case TVariantType::Text: {
        const auto& text = std::get<std::string>(FValue);
        if (const auto value = TryStrToInt64(text)) {
            return *value;
        }
        throw CannotConvert(text, "Int64");
    }
    }
    return 0;
}

double TVariant::AsDouble() const {
    switch (Type()) {
    case TVariantType::Float:
        return std::get<double>(FValue);
    case TVariantType::Text: {
        const auto& text = std::get<std::string>(FValue);
        double value = 0;
        // from_chars must consume the whole text, so "1.5x", " 1.5" and "+1.5" raise, as does an
        // empty text.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            throw CannotConvert(text, "Double");
        }
        return value;
    }
    default:
        // Null, Boolean and integer values go through AsInt64: null gives 0.0 and true gives 1.0.
        return static_cast<double>(AsInt64());
    }
}

std::string TVariant::AsString() const {
    switch (Type()) {
    case TVariantType::Null:
        return {};
    case TVariantType::Boolean:
        return std::get<bool>(FValue) ? "True" : "False";
    case TVariantType::Integer:
        return std::to_string(std::get<std::int64_t>(FValue));
    case TVariantType::Float: {
        char buffer[32];
        // to_chars without a format writes the shortest text that reads back as the same double,
        // so 0.1 gives "0.1". If it fails, the result is empty.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(FValue));
        return error == std::errc() ? std::string(buffer, end) : std::string();
    }
    case TVariantType::Text:
        return std::get<std::string>(FValue);
    }
    return {};
}

} // namespace host
