#include "host/service/SendQueue.hpp"

#include "host/service/InvoiceContents.hpp"
#include "host/service/QueueNotice.hpp"

namespace host {

std::int64_t ToStoredTime(TDateTime moment) {
    return moment.time_since_epoch().count();
}

TDateTime FromStoredTime(std::int64_t microseconds) {
    return TDateTime(std::chrono::microseconds(microseconds));
}

TSendQueue::TSendQueue(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}

void TSendQueue::Enqueue(std::int64_t itemId, const std::string& sourceFile) {
    const std::int64_t now = ToStoredTime(Now());
    FDatabase->InTransaction([&] {
        FDatabase->Execute("INSERT INTO host_send_queue (item_id, queued_at, attempts, next_attempt, "
                           "last_error, source_file) VALUES (?, ?, 0, ?, '', ?)",
                           {itemId, now, now, sourceFile});
        SendQueueNotice(*FDatabase);
    });
}

std::vector<TQueuedItem> TSendQueue::Select(const std::string& condition,
                                            const std::vector<db::TDbValue>& values) const {
    const db::TDbRows rows = FDatabase->Query(
        "SELECT item_id, queued_at, attempts, next_attempt, last_error, source_file FROM host_send_queue " +
            condition + " ORDER BY queued_at, item_id",
        values);
    std::vector<TQueuedItem> items;
    for (const db::TDbRow& row : rows) {
        items.push_back({db::AsInt64(row[0]), FromStoredTime(db::AsInt64(row[1])),
                         static_cast<int>(db::AsInt64(row[2])), FromStoredTime(db::AsInt64(row[3])),
                         db::AsText(row[4]), db::AsText(row[5])});
    }
    return items;
}

std::vector<TQueuedItem> TSendQueue::All() const {
    return Select("", {});
}

std::vector<TQueuedItem> TSendQueue::Due(TDateTime now) const {
    return Select("WHERE next_attempt <= ?", {ToStoredTime(now)});
}

std::optional<TDateTime> TSendQueue::NextDue() const {
    const db::TDbRows rows = FDatabase->Query("SELECT MIN(next_attempt) FROM host_send_queue");
    if (rows.empty() || db::IsNull(rows[0][0])) {
        return std::nullopt;
    }
    return FromStoredTime(db::AsInt64(rows[0][0]));
}

void TSendQueue::MoveNextAttempts(std::chrono::microseconds step) {
    FDatabase->Execute("UPDATE host_send_queue SET next_attempt = next_attempt + ?",
                       {std::int64_t{step.count()}});
}

void TSendQueue::BringForward(TDateTime latest) {
    FDatabase->Execute("UPDATE host_send_queue SET next_attempt = ? WHERE next_attempt > ?",
                       {ToStoredTime(latest), ToStoredTime(latest)});
}

void TSendQueue::Postpone(std::int64_t itemId, TDateTime nextAttempt, const std::string& error) {
    FDatabase->Execute("UPDATE host_send_queue SET attempts = attempts + 1, next_attempt = ?, last_error = ? "
                       "WHERE item_id = ?",
                       {ToStoredTime(nextAttempt), error, itemId});
}

void TSendQueue::Remove(std::int64_t itemId) {
    FDatabase->Execute("DELETE FROM host_send_queue WHERE item_id = ?", {itemId});
}

bool TSendQueue::Contains(std::int64_t itemId) const {
    return !FDatabase->Query("SELECT item_id FROM host_send_queue WHERE item_id = ?", {itemId}).empty();
}

void TSendQueue::Finish(std::int64_t itemId, const std::string& outcome) {
    FDatabase->InTransaction([&] {
        Remove(itemId);
        TInvoiceContents(FDatabase).SetOutcome(itemId, outcome);
    });
}

} // namespace host
