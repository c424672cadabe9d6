#pragma once

#include "host/service/FolderWatch.hpp"

#include <filesystem>

namespace hostapp {

// Tells the service that something changed in the outbox folder (a file written, moved in or out, removed,
// its rights changed), so that it looks at the folder when a file comes instead of every second. A watch can
// miss what happens on a network file system, so the service still looks now and then without being told.
class TOutboxWatch {
public:
    // Watches the folder at `folder` as it is now; raises when the kernel refuses (no watches left, no
    // folder).
    explicit TOutboxWatch(const std::filesystem::path& folder);

    // Becomes readable when a change was seen; for the service's wait.
    int Descriptor() const noexcept { return FWatch.Descriptor(); }
    // Takes every change seen so far; true when there was any.
    bool TakeChanges();
    // A change waits to be taken that the descriptor no longer tells of (the service's other watch read it).
    bool HasPending() const { return FWatch.HasPending(); }

private:
    host::TFolderWatch FWatch;
};

} // namespace hostapp
