#pragma once

#include <filesystem>
#include <string_view>

namespace hostapp {

// Writes `content` to a new file beside `target` and renames it to `target`, so that a reader sees the old
// file or the whole new one, never a part, and a failed write leaves nothing behind. The file is readable by
// its owner only: what the host writes out holds patients' data. Raises host::Exception naming `target` when
// it cannot be written.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

} // namespace hostapp
