/*
 * Small file-system helpers over std::filesystem and the platform layer. Directory results pass
 * through IncludeTrailingDirSeparator, so callers can append file names directly.
 */
#include "host/util/FileUtils.hpp"

#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {

std::string GetTempPath() {
    return IncludeTrailingDirSeparator(std::filesystem::temp_directory_path().string());
}

std::string GetTempFileName(const std::string& directory, const std::string& prefix) {
    return platform::CreateUniqueFile(directory, prefix).string();
}

bool DeleteDirectory(const std::string& directory) {
    std::error_code error;
    std::filesystem::remove_all(directory, error);
    // exists also reports through `error`, and a failure there also returns false; a directory
    // that never existed passes both tests.
    return !error && !std::filesystem::exists(directory, error);
}

std::string IncludeTrailingDirSeparator(const std::string& path) {
    const char separator = std::filesystem::path::preferred_separator;
    // Only the preferred separator counts; on Windows a path ending in '/' still gets a backslash
    // added.
    if (!path.empty() && path.back() == separator) {
        return path;
    }
    return path + separator;
}

TBytes ReadFileBytes(const std::string& path, const std::string& what) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        throw Exception("Cannot read " + what + " " + path);
    }
    return TBytes(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

std::string GetProgramDirectory() {
    return IncludeTrailingDirSeparator(platform::ExecutablePath().parent_path().string());
}

} // namespace host
