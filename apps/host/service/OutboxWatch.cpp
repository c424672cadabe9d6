#include "OutboxWatch.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace hostapp {

namespace {

// Whatever can bring a file into the folder, finish it, take it away or make it readable; and the folder
// itself going away, after which the watch tells nothing more and the service watches anew.
constexpr std::uint32_t Changes = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

TOutboxWatch::TOutboxWatch(const std::filesystem::path& folder)
    : FDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FDescriptor < 0) {
        throw host::Exception(std::string("Cannot watch the outbox: ") + std::strerror(errno));
    }
    if (::inotify_add_watch(FDescriptor, folder.c_str(), Changes) < 0) {
        const int error = errno;
        ::close(FDescriptor);
        throw host::Exception("Cannot watch the outbox " + folder.string() + ": " + std::strerror(error));
    }
}

TOutboxWatch::~TOutboxWatch() {
    ::close(FDescriptor);
}

bool TOutboxWatch::TakeChanges() {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    while (::read(FDescriptor, buffer, sizeof buffer) > 0) {
        changed = true;
    }
    return changed;
}

} // namespace hostapp
