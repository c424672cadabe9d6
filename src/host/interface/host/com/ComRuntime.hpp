#pragma once

#include "host/core/Api.hpp"
#include "host/core/Exception.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The host's stand-in for the COM run time: objects of registered classes are made by class identifier, in a
// thread that has initialised COM, and report failures as status codes with an optional error text.
// Interfaces are abstract classes derived from IUnknown and held by std::shared_ptr; asking an object for
// another of its interfaces is a dynamic_pointer_cast.
namespace host::com {

using HRESULT = std::int32_t;
// The automation Boolean: true is all bits set.
using WordBool = std::int16_t;
inline constexpr WordBool ComTrue = -1;
inline constexpr WordBool ComFalse = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);

inline bool Failed(HRESULT status) {
    return status < 0;
}

class HOST_API IUnknown {
public:
    virtual ~IUnknown();
};

using TClassFactory = std::function<std::shared_ptr<IUnknown>()>;

// What installing a COM server does: its classes become available by identifier. A second registration of an
// identifier replaces the first.
HOST_API void CoRegisterClass(const std::string& clsid, TClassFactory factory);
HOST_API void CoUnregisterClass(const std::string& clsid);

// An in-process COM server is a shared library that exports, with C linkage, one entry of this name and type.
// Loading the library calls it once: the server makes its classes available with CoRegisterClass and returns
// S_OK, or returns a failure status and leaves its reason with SetErrorInfo; no exception may leave it.
// `settings` is what the loading program hands the server (never null, empty when there is nothing to say),
// in place of what an installed server would read from the Windows registry; its meaning is the server's
// own, and the server copies what it keeps.
inline constexpr const char* ComServerEntryPointName = "DllRegisterServer";
using TComServerEntryPoint = HRESULT (*)(const char* settings);

// Loads the COM server library at `path` and lets it register its classes. The library then stays loaded for
// the rest of the process: objects it made may be held anywhere, and nothing tells when the last is gone.
// Raises Exception when the file does not exist, cannot be loaded or does not export the entry, and
// EOleSysError with the server's status and reason when its registration fails.
HOST_API void LoadComServer(const std::filesystem::path& path, const std::string& settings = {});

// A new object of the class, or REGDB_E_CLASSNOTREG for a class nobody registered, or CO_E_NOTINITIALIZED
// when the calling thread has not initialised COM.
HOST_API HRESULT CoCreateInstance(const std::string& clsid, std::shared_ptr<IUnknown>& object);

// Initialises COM for the calling thread for its lifetime; nests.
class HOST_API TComApartment {
public:
    TComApartment();
    ~TComApartment();
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;
};

// The text a COM object leaves for the caller of its failing method (the thread's error info). Reading clears
// it.
HOST_API void SetErrorInfo(std::string text);
HOST_API std::string TakeErrorInfo();

// The COM layer's exception: a failure status with the object's error text.
class HOST_API EOleSysError : public Exception {
public:
    EOleSysError(std::string message, HRESULT errorCode);
    ~EOleSysError() override;
    HRESULT ErrorCode() const noexcept { return FErrorCode; }

private:
    HRESULT FErrorCode;
};

// Raises EOleSysError for a failure status: the object's error text, or a text for the status itself.
HOST_API void OleCheck(HRESULT status);

} // namespace host::com
