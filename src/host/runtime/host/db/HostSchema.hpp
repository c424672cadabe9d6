#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <optional>

namespace host::db {

// The layout version this program writes. A database stores the version it has in "host_meta".
inline constexpr int CurrentSchemaVersion = 11;

// Creates the host tables in an empty database or upgrades an older layout step by step; refuses a database
// made by a newer program. A database of the current layout is only read: opening it never waits for a
// writer.
HOST_API void UpgradeHostSchema(TDatabase& database);
HOST_API int StoredSchemaVersion(TDatabase& database);
// The stored layout version, read on one moment of the database without changing anything; nothing when the
// database holds no host tables.
HOST_API std::optional<int> ReadSchemaVersion(TDatabase& database);

} // namespace host::db
