#pragma once

#include "host/com/ComRuntime.hpp"

#include <string>

// The one class of the test COM server: its objects tell the settings the server was registered with, so a
// test sees what the loader handed through.
namespace host::test {

inline constexpr const char* CLASS_SettingsEcho = "{5B0C4A5E-2F7D-4C11-9A53-0E6B8D2C7F10}";

class ISettingsEcho : public com::IUnknown {
public:
    virtual std::string Settings() const = 0;
};

} // namespace host::test
