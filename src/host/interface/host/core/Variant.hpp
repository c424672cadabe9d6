#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace host {

enum class TVariantType : std::uint8_t { Null = 0, Boolean = 1, Integer = 2, Float = 3, Text = 4 };

// A value of one of the host's five kinds. The As... conversions follow the usual rules: numbers convert
// among themselves, texts parse, null reads as the neutral value; a conversion that cannot be made raises
// host::Exception.
class HOST_API TVariant {
public:
    TVariant() = default;
    TVariant(bool value) : FValue(value) {}
    TVariant(std::int64_t value) : FValue(value) {}
    TVariant(int value) : FValue(static_cast<std::int64_t>(value)) {}
    TVariant(double value) : FValue(value) {}
    TVariant(std::string value) : FValue(std::move(value)) {}
    TVariant(const char* value) : FValue(std::string(value)) {}

    TVariantType Type() const noexcept { return static_cast<TVariantType>(FValue.index()); }
    bool IsNull() const noexcept { return Type() == TVariantType::Null; }

    bool AsBoolean() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;

    friend bool operator==(const TVariant&, const TVariant&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string> FValue;
};

} // namespace host
