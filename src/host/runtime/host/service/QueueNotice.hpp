#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <memory>
#include <string>

namespace host {

// The channel on which an enqueue tells a waiting service of a new queue entry (PostgreSQL NOTIFY).
inline constexpr const char* QueueNoticeChannel = "medidata_host_queue";

// Tells the communication service that another process may have queued an item, so that it looks at its
// queue then instead of at its next safety look. A notice may come without a new entry (another change of
// the database); it never fails to come after one.
class HOST_API TQueueNotice {
public:
    // On PostgreSQL a connection of its own to `location` that listens on QueueNoticeChannel; on SQLite a
    // watch on the folder of the file at `location`, and a look at `database`'s count of changes made by
    // other connections when it saw a write.
    static std::unique_ptr<TQueueNotice> For(const std::string& location,
                                             std::shared_ptr<db::TDatabase> database);
    virtual ~TQueueNotice();

    // A descriptor that becomes readable when a notice came; -1 when there is none to wait on, and the
    // service then takes notices at its wake-ups.
    virtual int Descriptor() const = 0;
    // Whether a notice came since the last call.
    virtual bool TakeNotice() = 0;
    // Whether a notice may still come without the descriptor becoming readable (a change was seen a moment
    // before it could be read): the service then takes notices again shortly.
    virtual bool Unsettled() const { return false; }
};

// Sends the notice of a new queue entry in the transaction of `database` that made it: a listener hears it
// when that commits, never before. Nothing on SQLite, where the commit itself is the notice.
HOST_API void SendQueueNotice(db::TDatabase& database);

} // namespace host
