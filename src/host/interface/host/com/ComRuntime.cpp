#include "host/com/ComRuntime.hpp"

#include <cstdio>
#include <map>
#include <mutex>

namespace host::com {

namespace {

std::mutex GRegistryMutex;
std::map<std::string, TClassFactory>& Registry() {
    static std::map<std::string, TClassFactory> registry;
    return registry;
}

thread_local int GApartmentDepth = 0;
thread_local std::string GErrorInfo;

std::string StatusText(HRESULT status) {
    switch (status) {
    case REGDB_E_CLASSNOTREG:
        return "Klasse nicht registriert";
    case CO_E_NOTINITIALIZED:
        return "CoInitialize wurde nicht aufgerufen";
    case E_INVALIDARG:
        return "Falscher Parameter";
    case E_POINTER:
        return "Ungültiger Zeiger";
    default:
        return "Unbekannter Fehler";
    }
}

} // namespace

IUnknown::~IUnknown() = default;

void CoRegisterClass(const std::string& clsid, TClassFactory factory) {
    const std::lock_guard lock(GRegistryMutex);
    Registry()[clsid] = std::move(factory);
}

void CoUnregisterClass(const std::string& clsid) {
    const std::lock_guard lock(GRegistryMutex);
    Registry().erase(clsid);
}

HRESULT CoCreateInstance(const std::string& clsid, std::shared_ptr<IUnknown>& object) {
    object.reset();
    if (GApartmentDepth == 0) {
        return CO_E_NOTINITIALIZED;
    }
    TClassFactory factory;
    {
        const std::lock_guard lock(GRegistryMutex);
        const auto found = Registry().find(clsid);
        if (found == Registry().end()) {
            return REGDB_E_CLASSNOTREG;
        }
        factory = found->second;
    }
    object = factory();
    return object ? S_OK : E_FAIL;
}

TComApartment::TComApartment() {
    ++GApartmentDepth;
}

TComApartment::~TComApartment() {
    --GApartmentDepth;
}

void SetErrorInfo(std::string text) {
    GErrorInfo = std::move(text);
}

std::string TakeErrorInfo() {
    std::string text = std::move(GErrorInfo);
    GErrorInfo.clear();
    return text;
}

EOleSysError::EOleSysError(std::string message, HRESULT errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}

EOleSysError::~EOleSysError() = default;

void OleCheck(HRESULT status) {
    if (!Failed(status)) {
        return;
    }
    std::string text = TakeErrorInfo();
    if (text.empty()) {
        text = StatusText(status);
    }
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(status));
    throw EOleSysError(text + " (HRESULT 0x" + code + ")", status);
}

} // namespace host::com
