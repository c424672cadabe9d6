#include "host/service/QueueNotice.hpp"

#include "host/service/PostgresQueueNotice.hpp"

namespace host {

namespace {

// SQLite's data_version counts the commits of other connections to the file, so a read of it costs one
// statement without touching a table, and the service's own writes do not count.
class TSqliteQueueNotice : public TQueueNotice {
public:
    explicit TSqliteQueueNotice(std::shared_ptr<db::TDatabase> database)
        : FDatabase(std::move(database)), FSeen(Version()) {}

    int Descriptor() const override { return -1; }

    bool TakeNotice() override {
        const std::int64_t version = Version();
        const bool changed = version != FSeen;
        FSeen = version;
        return changed;
    }

private:
    std::int64_t Version() { return db::AsInt64(FDatabase->Query("PRAGMA data_version").at(0).at(0)); }

    std::shared_ptr<db::TDatabase> FDatabase;
    std::int64_t FSeen;
};

} // namespace

TQueueNotice::~TQueueNotice() = default;

std::unique_ptr<TQueueNotice> TQueueNotice::For(const std::string& location,
                                                std::shared_ptr<db::TDatabase> database) {
    if (database->Backend() == db::TDbBackend::PostgreSQL) {
        return std::make_unique<TPostgresQueueNotice>(location);
    }
    return std::make_unique<TSqliteQueueNotice>(std::move(database));
}

void SendQueueNotice(db::TDatabase& database) {
    if (database.Backend() == db::TDbBackend::PostgreSQL) {
        database.Execute("SELECT pg_notify(?, '')", {std::string(QueueNoticeChannel)});
    }
}

} // namespace host
