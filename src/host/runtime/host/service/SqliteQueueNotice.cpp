#include "host/service/SqliteQueueNotice.hpp"

#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

// Whatever a commit does to the log or the file: written, made anew after a checkpoint that removed it,
// renamed into place.
constexpr std::uint32_t Writes = IN_MODIFY | IN_CREATE | IN_MOVED_TO;

// The names SQLite writes for the database at `path`: beside the name it was opened by and, where that is a
// symbolic link, beside the file itself.
std::vector<std::filesystem::path> PathsOf(const std::string& path) {
    const std::filesystem::path given = std::filesystem::absolute(path);
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || real == given) {
        return {given};
    }
    return {given, real};
}

std::set<std::string> FileNamesOf(const std::vector<std::filesystem::path>& paths) {
    std::set<std::string> names;
    for (const std::filesystem::path& path : paths) {
        for (const char* suffix : {"", "-wal", "-journal"}) {
            names.insert(path.filename().string() + suffix);
        }
    }
    return names;
}

// A watch on every folder of the database; -1 when the kernel refuses one (no watches left).
int WatchFolders(const std::vector<std::filesystem::path>& paths) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) {
        return -1;
    }
    for (const std::filesystem::path& path : paths) {
        if (::inotify_add_watch(watch, path.parent_path().c_str(), Writes) < 0) {
            ::close(watch);
            return -1;
        }
    }
    return watch;
}

} // namespace

TSqliteQueueNotice::TSqliteQueueNotice(const std::string& path, std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)), FNames(FileNamesOf(PathsOf(path))), FWatch(WatchFolders(PathsOf(path))),
      FSeen(Version()) {}

TSqliteQueueNotice::~TSqliteQueueNotice() {
    if (FWatch >= 0) {
        ::close(FWatch);
    }
}

bool TSqliteQueueNotice::TakeWrites() {
    bool written = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(FWatch, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An overflowed queue lost events: any of them may have been a commit.
            written = written || (event->mask & IN_Q_OVERFLOW) != 0 ||
                      (event->len > 0 && FNames.contains(event->name));
            at += sizeof(inotify_event) + event->len;
        }
    }
    return written;
}

bool TSqliteQueueNotice::TakeNotice() {
    if (FWatch >= 0) {
        const bool written = TakeWrites();
        if (!written && !FWritesUnsettled) {
            return false;
        }
        FWritesUnsettled = written;
    }
    const std::int64_t version = Version();
    const bool changed = version != FSeen;
    FSeen = version;
    return changed;
}

std::int64_t TSqliteQueueNotice::Version() {
    return db::AsInt64(FDatabase->Query("PRAGMA data_version").at(0).at(0));
}

} // namespace host
