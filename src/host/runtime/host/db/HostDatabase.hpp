#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace host::db {

// Whether `location` names a PostgreSQL database ("postgresql://" or "postgres://" URI) rather than an SQLite
// file.
HOST_API bool IsServerLocation(std::string_view location);

// Opens the host database at `location` and brings its tables up to the current layout. A location that
// starts with "postgresql://" or "postgres://" is a PostgreSQL connection URI; anything else is an SQLite
// file path.
HOST_API std::shared_ptr<TDatabase> OpenHostDatabase(const std::string& location);

} // namespace host::db
