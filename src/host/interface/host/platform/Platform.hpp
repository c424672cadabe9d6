#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

// The few calls that differ between operating systems. Everything else in the host is portable C++.
namespace host::platform {

using TLibraryHandle = void*;

// Loads a shared library; raises host::Exception with the loader's reason when it cannot.
HOST_API TLibraryHandle LoadLibrary(const std::filesystem::path& path);
// The address of an exported symbol, or nullptr.
HOST_API void* GetProcAddress(TLibraryHandle library, const char* name);
HOST_API void FreeLibrary(TLibraryHandle library);
// The load address of the library that contains `address`.
HOST_API std::uintptr_t ModuleBaseOf(const void* address);

HOST_API std::uint64_t CurrentThreadId();

// The full path of the running program.
HOST_API std::filesystem::path ExecutablePath();

// Creates a new, empty file with a unique name in `directory`, readable and writable by the owner only.
HOST_API std::filesystem::path CreateUniqueFile(const std::filesystem::path& directory,
                                                const std::string& prefix, const std::string& suffix = {});
// Creates a new directory with a unique name in `directory`, accessible by the owner only.
HOST_API std::filesystem::path CreatePrivateDirectory(const std::filesystem::path& directory,
                                                      const std::string& prefix);

// Creates the folders of `directory` that do not exist yet, each accessible by the owner only, whatever the
// process's umask. Folders that exist keep their permissions.
HOST_API void CreatePrivateDirectories(const std::filesystem::path& directory);
// Creates `path` as an empty file readable and writable by the owner only, whatever the umask, unless
// something exists there already. Returns whether it created the file.
HOST_API bool CreatePrivateFileIfMissing(const std::filesystem::path& path);
// Whether users other than the owner may read the file.
HOST_API bool ReadableByOthers(const std::filesystem::path& path);
// The name of this machine, as other machines may know it; empty when it cannot be told.
HOST_API std::string HostName();
// The id of the running process.
HOST_API std::int64_t CurrentProcessId();
// Whether no process with this id exists any more. A running process of another user counts as existing.
HOST_API bool ProcessIsGone(std::int64_t processId);
// Whether `path` is a directory itself, not a link to one, and belongs to the user the process runs as.
HOST_API bool IsOwnDirectory(const std::filesystem::path& path);

} // namespace host::platform
