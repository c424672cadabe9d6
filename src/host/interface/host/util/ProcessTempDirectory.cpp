/*
 * Gives each process its own private temporary directory, named with the prefix, the process id
 * and a dash, followed by an ending added by CreatePrivateDirectory. Before creating it, the code
 * removes such directories whose process has ended, so earlier runs do not leave them behind.
 * Cleanup is best effort: listing and removal errors are swallowed.
 */
#include "host/util/ProcessTempDirectory.hpp"

#include "host/platform/Platform.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace host {

namespace {

// The process id in a name `prefix` + "<id>-<ending>", or none for a name of another form.
std::optional<std::int64_t> OwnerOf(std::string_view name, std::string_view prefix) {
    // With prefix "tmp-", "tmp-1234-ab" yields 1234, while "tmp-1234-" and "tmp-abc-x" yield none.
    if (name.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    std::int64_t processId = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), processId);
    const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
    // from_chars accepts a leading minus, so the processId > 0 test rejects "-5"; the rest must be
    // a dash plus at least one more character.
    if (error != std::errc() || processId <= 0 || rest.size() < 2 || rest.front() != '-') {
        return std::nullopt;
    }
    return processId;
}

void RemoveLeftOvers(const std::filesystem::path& parent, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto owner = OwnerOf(entry->path().filename().string(), prefix);
        // An entry is removed only when its process is gone and IsOwnDirectory holds for it.
        if (owner && platform::ProcessIsGone(*owner) && platform::IsOwnDirectory(entry->path())) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
    }
}

} // namespace

std::string CreateProcessTempDirectory(const std::string& parent, const std::string& prefix) {
    RemoveLeftOvers(parent, prefix);
    return platform::CreatePrivateDirectory(parent,
                                            prefix + std::to_string(platform::CurrentProcessId()) + "-")
        .string();
}

} // namespace host
