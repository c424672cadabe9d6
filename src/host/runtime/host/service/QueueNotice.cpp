#include "host/service/QueueNotice.hpp"

#include "host/service/PostgresQueueNotice.hpp"
#include "host/service/SqliteQueueNotice.hpp"

namespace host {

TQueueNotice::~TQueueNotice() = default;

std::unique_ptr<TQueueNotice> TQueueNotice::For(const std::string& location,
                                                std::shared_ptr<db::TDatabase> database) {
    if (database->Backend() == db::TDbBackend::PostgreSQL) {
        return std::make_unique<TPostgresQueueNotice>(location);
    }
    return std::make_unique<TSqliteQueueNotice>(location, std::move(database));
}

void SendQueueNotice(db::TDatabase& database) {
    if (database.Backend() == db::TDbBackend::PostgreSQL) {
        database.Execute("SELECT pg_notify(?, '')", {std::string(QueueNoticeChannel)});
    }
}

} // namespace host
