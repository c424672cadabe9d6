/*
 * Shares one non-blocking inotify descriptor among all folder watches of the process. TWatchHub, a
 * process-wide singleton behind one mutex, opens the descriptor with the first watch, closes it
 * when the last watch goes, and keeps a separate list of pending changes for each watch. Taking
 * changes drains everything the kernel has queued and sorts each event to every watch it matches.
 * A watch may therefore find changes waiting that another watch read, which HasPending reports.
 * TFolderWatch holds only its hub id and the descriptor.
 */
#include "host/service/FolderWatch.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

// What the kernel's refusal means for the person who has to mend it.
std::string RefusalReason(int error) {
    // EMFILE and ENOSPC get an explanation of the kernel limit involved; any other error gets the
    // C library's message.
    switch (error) {
    case EMFILE:
        return "the kernel gives this user no further watching instance (fs.inotify.max_user_instances, 128 "
               "by "
               "default, counts every process of the user; raise it for many practices on one server)";
    case ENOSPC:
        return "the kernel gives this user no further folder watch (fs.inotify.max_user_watches)";
    default:
        return std::strerror(error);
    }
}

// The process's one inotify instance and the watches on it. Two watches of one folder share the kernel's
// watch (its event bits joined); each still takes only the events it asked for.
class TWatchHub {
public:
    static TWatchHub& Instance() {
        static TWatchHub hub;
        return hub;
    }

    std::uint64_t Add(const std::filesystem::path& folder, std::uint32_t changes) {
        const std::lock_guard guard(FLock);
        if (FDescriptor < 0) {
            // Opened lazily, so a process with no watches holds no inotify instance. IN_NONBLOCK
            // lets Drain read until the queue is empty without blocking.
            FDescriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (FDescriptor < 0) {
                throw Exception("Cannot watch " + folder.string() + ": " + RefusalReason(errno));
            }
        }
        // IN_MASK_ADD adds these bits to those of an existing kernel watch on the same folder
        // instead of replacing them. A second watch therefore keeps the first one's events, and
        // inotify returns the same watch descriptor to both.
        const int kernelWatch = ::inotify_add_watch(FDescriptor, folder.c_str(), changes | IN_MASK_ADD);
        if (kernelWatch < 0) {
            // errno is saved first because the close in CloseWhenUnused may overwrite it.
            const int error = errno;
            // Closes the descriptor when it was opened for this watch alone.
            CloseWhenUnused();
            throw Exception("Cannot watch " + folder.string() + ": " + RefusalReason(error));
        }
        // Hub ids count up from 1 and are never reused, so they tell apart watches that share one
        // kernel watch.
        const std::uint64_t id = ++FLastId;
        FWatches.emplace(id, TWatch{kernelWatch, changes, {}});
        return id;
    }

    void Remove(std::uint64_t id) {
        const std::lock_guard guard(FLock);
        const auto found = FWatches.find(id);
        const int kernelWatch = found->second.KernelWatch;
        FWatches.erase(found);
        // The kernel watch is removed only when no other hub watch still uses it.
        if (!KernelWatchUsed(kernelWatch)) {
            // Fails harmlessly for a watch the kernel already ended (its folder went away).
            ::inotify_rm_watch(FDescriptor, kernelWatch);
        }
        CloseWhenUnused();
    }

    int Descriptor() {
        const std::lock_guard guard(FLock);
        return FDescriptor;
    }

    std::vector<TFolderChange> Take(std::uint64_t id) {
        const std::lock_guard guard(FLock);
        Drain();
        // Hands over the pending list and leaves it empty, so each change is taken once.
        return std::exchange(FWatches.at(id).Pending, {});
    }

    // Does not read the descriptor: only what an earlier drain sorted to this watch counts.
    bool HasPending(std::uint64_t id) {
        const std::lock_guard guard(FLock);
        return !FWatches.at(id).Pending.empty();
    }

private:
    struct TWatch {
        int KernelWatch;
        std::uint32_t Changes;
        std::vector<TFolderChange> Pending;
    };

    bool KernelWatchUsed(int kernelWatch) const {
        for (const auto& [id, watch] : FWatches) {
            if (watch.KernelWatch == kernelWatch) {
                return true;
            }
        }
        return false;
    }

    void CloseWhenUnused() {
        if (FWatches.empty() && FDescriptor >= 0) {
            ::close(FDescriptor);
            FDescriptor = -1;
        }
    }

    // Reads what the kernel saw into the watches it was for.
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        // Reads until read returns 0 or -1. On this non-blocking descriptor, an empty queue ends
        // the loop.
        for (ssize_t length; (length = ::read(FDescriptor, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                Deliver(*event);
                // Each record is the fixed header followed by len bytes of name, so the next
                // record starts after both.
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    void Deliver(const inotify_event& event) {
        // An overflow event names no folder, so it goes to every watch.
        const bool lost = (event.mask & IN_Q_OVERFLOW) != 0;
        for (auto& [id, watch] : FWatches) {
            const bool forThisWatch =
                lost || (event.wd == watch.KernelWatch && (event.mask & (watch.Changes | IN_IGNORED)) != 0);
            if (forThisWatch) {
                watch.Pending.push_back(
                    {event.len > 0 ? std::string(event.name) : std::string(), event.mask});
            }
        }
    }

    std::mutex FLock;
    int FDescriptor = -1;
    std::uint64_t FLastId = 0;
    std::map<std::uint64_t, TWatch> FWatches;
};

} // namespace

// Add runs before Descriptor, so the descriptor is already open when it is read.
TFolderWatch::TFolderWatch(const std::filesystem::path& folder, std::uint32_t changes)
    : FId(TWatchHub::Instance().Add(folder, changes)), FDescriptor(TWatchHub::Instance().Descriptor()) {}

TFolderWatch::~TFolderWatch() {
    TWatchHub::Instance().Remove(FId);
}

std::vector<TFolderChange> TFolderWatch::TakeChanges() {
    return TWatchHub::Instance().Take(FId);
}

bool TFolderWatch::HasPending() const {
    return TWatchHub::Instance().HasPending(FId);
}

} // namespace host
