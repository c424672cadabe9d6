#pragma once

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
    ~TOutboxWatch();
    TOutboxWatch(const TOutboxWatch&) = delete;
    TOutboxWatch& operator=(const TOutboxWatch&) = delete;

    // Becomes readable when a change was seen; for the service's wait.
    int Descriptor() const noexcept { return FDescriptor; }
    // Takes every change seen so far; true when there was any.
    bool TakeChanges();

private:
    int FDescriptor;
};

} // namespace hostapp
