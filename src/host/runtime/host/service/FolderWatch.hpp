#pragma once

#include "host/core/Api.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

// One thing the kernel saw in a watched folder: the name of the file in it (empty for the folder itself) and
// what happened, as inotify's event bits.
struct HOST_API TFolderChange {
    std::string Name;
    std::uint32_t Mask = 0;
};

// A watch on one folder. The kernel gives a user few watching instances (128 by default) for all of its
// processes together, and one server may run the services of a hundred practices as one user: so the watches
// of a process share one instance, and a service costs one whatever it watches. Every watch of the process
// wakes on that one descriptor; each takes only what was seen in its own folder, also when another watch read
// it from the descriptor first (`HasPending`).
class HOST_API TFolderWatch {
public:
    // Watches for the inotify event bits `changes`; raises when the kernel refuses (no instance or watch left
    // for this user, no such folder).
    TFolderWatch(const std::filesystem::path& folder, std::uint32_t changes);
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Becomes readable when any watch of the process saw something.
    int Descriptor() const noexcept { return FDescriptor; }
    // What this watch saw since its last take. Events the kernel had to drop come as one change with
    // IN_Q_OVERFLOW (any of them may have been for this folder); the folder's removal ends with IN_IGNORED,
    // after which the watch tells nothing more.
    std::vector<TFolderChange> TakeChanges();
    // Whether changes of this watch wait to be taken without the descriptor telling of them.
    bool HasPending() const;

private:
    std::uint64_t FId;
    int FDescriptor;
};

} // namespace host
