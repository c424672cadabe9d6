#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

namespace host::db {

// The layout version this program writes. A database stores the version it has in "host_meta".
inline constexpr int CurrentSchemaVersion = 10;

// Creates the host tables in an empty database or upgrades an older layout step by step; refuses a database
// made by a newer program.
HOST_API void UpgradeHostSchema(TDatabase& database);
HOST_API int StoredSchemaVersion(TDatabase& database);

} // namespace host::db
