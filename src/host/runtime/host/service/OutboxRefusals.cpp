#include "host/service/OutboxRefusals.hpp"

#include "host/service/SendQueue.hpp"

namespace host {

TOutboxRefusals::TOutboxRefusals(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}

void TOutboxRefusals::Add(const std::string& fileName, const std::string& reason) {
    FDatabase->Execute("INSERT INTO host_outbox_refusals (refused_at, file_name, reason, acknowledged) "
                       "VALUES (?, ?, ?, 0)",
                       {ToStoredTime(Now()), fileName, reason});
}

std::vector<TOutboxRefusal> TOutboxRefusals::Unacknowledged() const {
    std::vector<TOutboxRefusal> refusals;
    for (const db::TDbRow& row :
         FDatabase->Query("SELECT id, refused_at, file_name, reason FROM "
                          "host_outbox_refusals WHERE acknowledged = 0 ORDER BY id")) {
        refusals.push_back({db::AsInt64(row[0]), FromStoredTime(db::AsInt64(row[1])), db::AsText(row[2]),
                            db::AsText(row[3])});
    }
    return refusals;
}

std::int64_t TOutboxRefusals::AcknowledgeUpTo(std::int64_t lastId) {
    return static_cast<std::int64_t>(FDatabase
                                         ->Query("UPDATE host_outbox_refusals SET acknowledged = 1 WHERE "
                                                 "acknowledged = 0 AND id <= ? RETURNING id",
                                                 {lastId})
                                         .size());
}

} // namespace host
