#include "OutboxWatch.hpp"

#include <sys/inotify.h>

namespace hostapp {

namespace {

// Whatever can bring a file into the folder, finish it, take it away or make it readable; and the folder
// itself going away, after which the watch tells nothing more and the service watches anew.
constexpr std::uint32_t Changes = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

TOutboxWatch::TOutboxWatch(const std::filesystem::path& folder) : FWatch(folder, Changes) {}

bool TOutboxWatch::TakeChanges() {
    return !FWatch.TakeChanges().empty();
}

} // namespace hostapp
