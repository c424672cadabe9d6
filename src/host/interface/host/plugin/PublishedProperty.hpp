#pragma once

#include "host/core/Api.hpp"
#include "host/core/Variant.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

enum class TPropertyKind { Text, Integer, Boolean, Enumeration };

// A property that a data module publishes so that the host's configuration tools can read and write it
// without knowing the module's classes. Reads and writes go through the data module's own getter and setter.
struct HOST_API TPublishedProperty {
    std::string Name;       // the property's name in the module
    std::string StorageKey; // the key under which its value is stored
    TPropertyKind Kind = TPropertyKind::Text;
    bool Secret = false;              // never shown in clear
    std::int64_t Minimum = INT64_MIN; // Integer: the accepted range
    std::int64_t Maximum = INT64_MAX;
    std::vector<std::string> Values; // Enumeration: the names of ordinals 0, 1, ...
    std::function<TVariant()> Get;
    std::function<void(const TVariant&)> Set;
    // What makes a value of the right type one that cannot work (empty text when it can); none: every value
    // of the type works.
    std::function<std::string(const TVariant&)> Problem;
};

// Turns a user's text into the property's value; raises host::Exception naming the property and what it
// accepts, also for a value of the right type that cannot work.
HOST_API TVariant ParsePropertyValue(const TPublishedProperty& property, const std::string& text);
// The property's current value as a user reads it ("***" for a secret that is set).
HOST_API std::string FormatPropertyValue(const TPublishedProperty& property);

} // namespace host
