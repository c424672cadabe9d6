#include "host/com/ComRuntime.hpp"

#include <string>

// Refuses every registration: with the settings it was given as its reason, or with no reason at all when
// they are empty.
extern "C" host::com::HRESULT DllRegisterServer(const char* settings) {
    if (*settings != '\0') {
        host::com::SetErrorInfo("the test server refuses \"" + std::string(settings) + "\"");
    }
    return host::com::E_INVALIDARG;
}
