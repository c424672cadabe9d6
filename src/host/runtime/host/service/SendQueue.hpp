#pragma once

#include "host/core/Api.hpp"
#include "host/core/Clock.hpp"
#include "host/db/Database.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// An outgoing item the communication service is to send, and how its tries went so far.
struct HOST_API TQueuedItem {
    std::int64_t ItemId = 0;
    TDateTime QueuedAt;
    int Attempts = 0;
    TDateTime NextAttempt;
    std::string LastError;
    // The outbox file the item was made from; empty for an item queued by a command.
    std::string SourceFile;
};

// The items waiting for the communication service, kept in the host database so that a queued item survives
// any restart.
class HOST_API TSendQueue {
public:
    explicit TSendQueue(std::shared_ptr<db::TDatabase> database);

    // Queues the item and tells a waiting service so (TQueueNotice) when the entry commits.
    void Enqueue(std::int64_t itemId, const std::string& sourceFile = {});
    // Everything queued, oldest first.
    std::vector<TQueuedItem> All() const;
    // What is due at `now`, oldest first.
    std::vector<TQueuedItem> Due(TDateTime now) const;
    // The earliest next attempt of any queued item.
    std::optional<TDateTime> NextDue() const;
    // Records a failed try: one more attempt, the reason, and when to try again.
    void Postpone(std::int64_t itemId, TDateTime nextAttempt, const std::string& error);
    void Remove(std::int64_t itemId);
    // Moves every next attempt by `step`: the wall clock was set by that much, and a retry keeps the delay it
    // was given.
    void MoveNextAttempts(std::chrono::microseconds step);
    // Brings every next attempt later than `latest` forward to it: no retry is set that far ahead, so such a
    // time was set by a clock that has since been set back.
    void BringForward(TDateTime latest);
    bool Contains(std::int64_t itemId) const;
    // Takes the item off the queue and records the outcome for the files it was made from, in one
    // transaction: "sent", or why it was not sent.
    void Finish(std::int64_t itemId, const std::string& outcome);

private:
    std::vector<TQueuedItem> Select(const std::string& condition,
                                    const std::vector<db::TDbValue>& values) const;

    std::shared_ptr<db::TDatabase> FDatabase;
};

// Microseconds since the epoch, as the queue stores times.
HOST_API std::int64_t ToStoredTime(TDateTime moment);
HOST_API TDateTime FromStoredTime(std::int64_t microseconds);

} // namespace host
