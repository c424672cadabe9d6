/*
 * A test COM server whose DllRegisterServer registers CLASS_SettingsEcho with a factory that makes
 * TSettingsEcho objects. Each object returns the settings text the server was registered with.
 */
#include "host/comservers/SettingsEcho.hpp"

#include <memory>

namespace {

class TSettingsEcho : public host::test::ISettingsEcho {
public:
    explicit TSettingsEcho(std::string settings) : FSettings(std::move(settings)) {}
    std::string Settings() const override { return FSettings; }

private:
    std::string FSettings;
};

} // namespace

extern "C" host::com::HRESULT DllRegisterServer(const char* settings) {
    // settings is copied into the lambda, so the factory does not depend on the caller's pointer
    // after the call returns.
    host::com::CoRegisterClass(host::test::CLASS_SettingsEcho, [copy = std::string(settings)] {
        return std::make_shared<TSettingsEcho>(copy);
    });
    return host::com::S_OK;
}
