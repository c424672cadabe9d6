#include "host/service/SqliteQueueNotice.hpp"

#include <algorithm>
#include <filesystem>
#include <sys/inotify.h>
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

// A watch on every folder of the database; none when the kernel refuses one (no watches left).
std::vector<std::unique_ptr<TFolderWatch>> WatchFolders(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::unique_ptr<TFolderWatch>> watches;
    try {
        for (const std::filesystem::path& path : paths) {
            watches.push_back(std::make_unique<TFolderWatch>(path.parent_path(), Writes));
        }
    } catch (const std::exception&) {
        watches.clear();
    }
    return watches;
}

} // namespace

TSqliteQueueNotice::TSqliteQueueNotice(const std::string& path, std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)), FNames(FileNamesOf(PathsOf(path))),
      FWatches(WatchFolders(PathsOf(path))), FSeen(Version()) {}

TSqliteQueueNotice::~TSqliteQueueNotice() = default;

int TSqliteQueueNotice::Descriptor() const {
    return FWatches.empty() ? -1 : FWatches.front()->Descriptor();
}

bool TSqliteQueueNotice::Unsettled() const {
    return FWritesUnsettled || std::any_of(FWatches.begin(), FWatches.end(),
                                           [](const auto& watch) { return watch->HasPending(); });
}

bool TSqliteQueueNotice::TakeWrites() {
    bool written = false;
    for (const auto& watch : FWatches) {
        for (const TFolderChange& change : watch->TakeChanges()) {
            // An overflowed queue lost events: any of them may have been a commit.
            written = written || (change.Mask & IN_Q_OVERFLOW) != 0 || FNames.contains(change.Name);
        }
    }
    return written;
}

bool TSqliteQueueNotice::TakeNotice() {
    if (!FWatches.empty()) {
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
