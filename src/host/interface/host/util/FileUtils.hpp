#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <string>

namespace host {

// The directory for temporary files, with a trailing separator.
HOST_API std::string GetTempPath();
// Creates a new empty file with a unique name (owner-only access) in `directory` and returns its full name.
HOST_API std::string GetTempFileName(const std::string& directory, const std::string& prefix);
// Removes a directory with everything in it. Returns false when something could not be removed; a directory
// that does not exist counts as removed.
HOST_API bool DeleteDirectory(const std::string& directory);
HOST_API std::string IncludeTrailingDirSeparator(const std::string& path);
// The whole content of a file; raises host::Exception "Cannot read <what> <path>" when it cannot be opened.
HOST_API TBytes ReadFileBytes(const std::string& path, const std::string& what);
// The directory of the running program, with a trailing separator.
HOST_API std::string GetProgramDirectory();

} // namespace host
