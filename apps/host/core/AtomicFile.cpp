#include "AtomicFile.hpp"

#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"

#include <fstream>
#include <string>
#include <system_error>

namespace hostapp {

namespace {

namespace fs = std::filesystem;

// Removes the temporary file on every way out unless it was renamed into place.
class TPendingFile {
public:
    explicit TPendingFile(fs::path path) : FPath(std::move(path)) {}
    ~TPendingFile() {
        if (!FPath.empty()) {
            std::error_code ignored;
            fs::remove(FPath, ignored);
        }
    }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    const fs::path& Path() const { return FPath; }
    void Kept() { FPath.clear(); }

private:
    fs::path FPath;
};

[[noreturn]] void CannotWrite(const fs::path& target, const std::string& reason) {
    throw host::Exception("Cannot write " + target.string() + ": " + reason);
}

fs::path FolderOf(const fs::path& target) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

fs::path CreateBeside(const fs::path& target) {
    try {
        // A leading dot keeps the half-written file out of plain listings and outbox-style folder watchers.
        // Appended piece by piece: GCC 12 at -O3 takes `"." + string` for an overlapping copy (-Wrestrict).
        std::string prefix(".");
        prefix += target.filename().string();
        prefix += '.';
        return host::platform::CreateUniqueFile(FolderOf(target), prefix);
    } catch (const host::Exception& error) {
        CannotWrite(target, error.Message());
    }
}

} // namespace

void WriteFileAtomically(const fs::path& target, std::string_view content) {
    if (target.filename().empty()) {
        CannotWrite(target, "it names a folder, not a file");
    }
    TPendingFile pending(CreateBeside(target));
    {
        std::ofstream file(pending.Path(), std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.flush();
        if (!file) {
            CannotWrite(target, "writing " + pending.Path().string() + " failed");
        }
    }
    std::error_code error;
    fs::rename(pending.Path(), target, error);
    if (error) {
        CannotWrite(target, error.message());
    }
    pending.Kept();
}

} // namespace hostapp
