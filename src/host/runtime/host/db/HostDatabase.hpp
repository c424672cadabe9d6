#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace host::db {

// Whether `location` is a PostgreSQL connection URI: "postgresql://" or "postgres://", the scheme in any
// letter case.
HOST_API bool IsServerUri(std::string_view location);
// Whether `location` is a libpq "keyword=value" connection string ("host=db dbname=medidata"): every word a
// keyword libpq knows, each with a value. A file path is none, unless it reads exactly like one.
HOST_API bool IsConnectionString(const std::string& location);
// Whether `location` names a PostgreSQL database (either form) rather than an SQLite file.
HOST_API bool IsServerLocation(const std::string& location);
// The location as libpq takes it: a URI with its scheme in lower case, which is all libpq reads.
HOST_API std::string ConnectionTarget(const std::string& location);

// How a command opens the host database.
enum class TOpenMode {
    // Creates the database, or brings an older one up to date: for the commands that set a host up or work.
    CreateOrUpgrade,
    // Only a host database that exists: a mistyped location is an error, never a new empty database.
    ExistingOnly,
};

// Opens the host database at `location` and brings its tables up to the current layout. A server location
// (see IsServerLocation) is a PostgreSQL database; anything else is an SQLite file path.
HOST_API std::shared_ptr<TDatabase> OpenHostDatabase(const std::string& location,
                                                     TOpenMode mode = TOpenMode::CreateOrUpgrade);

} // namespace host::db
