#include "host/db/HostDatabase.hpp"

#include "host/core/Exception.hpp"
#include "host/db/HostSchema.hpp"
#include "host/db/PostgresDatabase.hpp"
#include "host/db/SqliteDatabase.hpp"

namespace host::db {

bool IsServerLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::shared_ptr<TDatabase> OpenHostDatabase(const std::string& location) {
    if (location.empty()) {
        throw Exception("No host database given");
    }
    std::shared_ptr<TDatabase> database;
    if (IsServerLocation(location)) {
        database = std::make_shared<TPostgresDatabase>(location);
    } else {
        database = std::make_shared<TSqliteDatabase>(location);
    }
    UpgradeHostSchema(*database);
    return database;
}

} // namespace host::db
