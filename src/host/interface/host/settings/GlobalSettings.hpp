#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The host's global, server-wide settings: values by section and key (both compared exactly). A key that is
// absent reads as the neutral value (empty text, 0, false) or as the default given; so does a stored value
// that cannot be read as the type asked for.
class HOST_API IGlobalSettings {
public:
    virtual ~IGlobalSettings();

    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual std::string ReadString(const std::string& section, const std::string& key) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key, std::int64_t value) = 0;
    virtual std::int32_t ReadInteger(const std::string& section, const std::string& key) = 0;
    virtual std::int64_t ReadIntegerDef(const std::string& section, const std::string& key,
                                        std::int64_t ADefault) = 0;
    virtual void WriteBoolean(const std::string& section, const std::string& key, bool value) = 0;
    virtual bool ReadBoolean(const std::string& section, const std::string& key) = 0;
    virtual bool ReadBooleanDef(const std::string& section, const std::string& key, bool ADefault) = 0;

    virtual bool KeyExists(const std::string& section, const std::string& key) = 0;
    virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
    // The stored text of a value, exactly as kept, or empty when absent: for inspection tools.
    virtual std::string ReadRaw(const std::string& section, const std::string& key) = 0;
};

} // namespace host
