#include "host/com/ComRuntime.hpp"

#include "host/platform/Platform.hpp"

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

// The object's error text, else a text for the status, with the status in hexadecimal.
std::string FailureText(HRESULT status) {
    std::string text = TakeErrorInfo();
    if (text.empty()) {
        text = StatusText(status);
    }
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(status));
    return text + " (HRESULT 0x" + code + ")";
}

TComServerEntryPoint EntryPointOf(platform::TLibraryHandle library) {
    return reinterpret_cast<TComServerEntryPoint>(platform::GetProcAddress(library, ComServerEntryPointName));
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

void LoadComServer(const std::filesystem::path& path, const std::string& settings) {
    // A bare file name would make the loader search its library path instead of the current folder.
    const std::filesystem::path library = std::filesystem::absolute(path);
    if (!std::filesystem::exists(library)) {
        throw Exception("The COM server library " + library.string() + " does not exist");
    }
    const platform::TLibraryHandle handle = platform::LoadLibrary(library);
    const TComServerEntryPoint entryPoint = EntryPointOf(handle);
    if (entryPoint == nullptr) {
        platform::FreeLibrary(handle);
        throw Exception("The library " + library.string() + " is no COM server: it does not export " +
                        ComServerEntryPointName);
    }
    // A reason left behind by an earlier failure in this thread is not this server's.
    static_cast<void>(TakeErrorInfo());
    // A server whose registration fails stays loaded all the same: it may have registered classes before
    // it failed, and their factories are its code.
    const HRESULT status = entryPoint(settings.c_str());
    if (Failed(status)) {
        throw EOleSysError("The COM server " + library.string() +
                               " could not register its classes: " + FailureText(status),
                           status);
    }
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
    throw EOleSysError(FailureText(status), status);
}

} // namespace host::com
