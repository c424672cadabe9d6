#pragma once

#include "host/service/FolderWatch.hpp"
#include "host/service/QueueNotice.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host {

// SQLite's data_version counts the commits of other connections to the file, so a read of it tells whether
// another process committed, and the service's own writes do not count. A commit of another process writes
// the database's write-ahead log (or the file itself), so a watch on the database's folder tells when a look
// is worth it: the service waits on the watch instead of reading data_version at every queue check.
//
// A write is seen a moment before its commit can be read (the commit is made readable in the shared memory
// index, which no watch sees), so after a write the notice is unsettled: the count is read at every take
// until one take found no further write. Where the kernel gives no watch, the count is read at every take.
class TSqliteQueueNotice : public TQueueNotice {
public:
    TSqliteQueueNotice(const std::string& path, std::shared_ptr<db::TDatabase> database);
    ~TSqliteQueueNotice() override;
    TSqliteQueueNotice(const TSqliteQueueNotice&) = delete;
    TSqliteQueueNotice& operator=(const TSqliteQueueNotice&) = delete;

    int Descriptor() const override;
    bool TakeNotice() override;
    // Also while a write this notice has not taken yet waits in the shared watch (another watch of the
    // process read it from the descriptor).
    bool Unsettled() const override;

private:
    std::int64_t Version();
    // Takes what the watch saw; true when one of the database's files was written since the last take.
    bool TakeWrites();

    std::shared_ptr<db::TDatabase> FDatabase;
    // The names of the database's files: the file, its write-ahead log and its rollback journal.
    std::set<std::string> FNames;
    std::vector<std::unique_ptr<TFolderWatch>> FWatches;
    bool FWritesUnsettled = false;
    std::int64_t FSeen;
};

} // namespace host
