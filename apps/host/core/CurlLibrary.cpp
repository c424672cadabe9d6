#include "CurlLibrary.hpp"

#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"

namespace hostapp {

namespace {

// libcurl's name as its Debian package installs it (the soname of its ABI).
constexpr const char* CurlLibraryName = "libcurl.so.4";

template <typename TFunction>
void Resolve(host::platform::TLibraryHandle library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(host::platform::GetProcAddress(library, name));
    if (function == nullptr) {
        throw host::Exception(std::string(CurlLibraryName) + " has no function " + name);
    }
}

TCurlLibrary Load() {
    // Never unloaded: libcurl keeps global state (its TLS set-up) for the life of the process.
    const host::platform::TLibraryHandle library = host::platform::LoadLibrary(CurlLibraryName);
    TCurlLibrary curl{};
    decltype(&curl_global_init) globalInit = nullptr;
    Resolve(library, "curl_global_init", globalInit);
    Resolve(library, "curl_easy_init", curl.EasyInit);
    Resolve(library, "curl_easy_setopt", curl.EasySetopt);
    Resolve(library, "curl_easy_perform", curl.EasyPerform);
    Resolve(library, "curl_easy_cleanup", curl.EasyCleanup);
    Resolve(library, "curl_easy_strerror", curl.EasyStrerror);
    Resolve(library, "curl_slist_append", curl.SlistAppend);
    Resolve(library, "curl_slist_free_all", curl.SlistFreeAll);
    Resolve(library, "curl_url", curl.Url);
    Resolve(library, "curl_url_cleanup", curl.UrlCleanup);
    Resolve(library, "curl_url_get", curl.UrlGet);
    Resolve(library, "curl_url_set", curl.UrlSet);
    Resolve(library, "curl_free", curl.Free);
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw host::Exception(std::string(CurlLibraryName) + " could not be initialised");
    }
    return curl;
}

} // namespace

const TCurlLibrary& Curl() {
    // A load that failed is tried again at the next call: the initialisation of a static that throws is.
    static const TCurlLibrary curl = Load();
    return curl;
}

} // namespace hostapp
