/*
 * Tells PostgreSQL locations from SQLite file paths, opens the matching database and brings its
 * schema up to date. A location is a server one if it starts with a postgres URI scheme in any
 * letter case, or if libpq parses it as a keyword=value string; anything else is a file path.
 * OpenHostDatabase either creates or upgrades freely, or first goes through OpenExisting, which
 * refuses a missing file or a database without host tables before the upgrade could create them.
 */
#include "host/db/HostDatabase.hpp"

#include "host/core/Exception.hpp"
#include "host/db/HostSchema.hpp"
#include "host/db/Libpq.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/db/PostgresDatabase.hpp"
#include "host/db/SqliteDatabase.hpp"

#include <algorithm>
#include <boost/url/grammar/ci_string.hpp>
#include <cctype>
#include <filesystem>

namespace host::db {

namespace {

constexpr std::string_view ServerSchemes[] = {"postgresql://", "postgres://"};

struct TOptionsFree {
    // Lets unique_ptr hand libpq's parsed option array back to libpq's own free function.
    void operator()(PQconninfoOption* options) const { Libpq().ConninfoFree(options); }
};

// Whether the host's tables were ever made in the database: read without changing anything.
bool HoldsHostTables(TDatabase& database) {
    // A missing meta table and a stored version of 0 both count as no host tables.
    return ReadSchemaVersion(database).value_or(0) > 0;
}

std::shared_ptr<TDatabase> OpenExisting(const std::string& location) {
    // Checked before opening, so a mistyped path is never opened; server locations cannot be
    // checked this way and rely on the table check below.
    if (!IsServerLocation(location) && !std::filesystem::exists(location)) {
        throw Exception("The host database " + location +
                        " does not exist; check --db, or create it with 'medidata-host init'");
    }
    std::shared_ptr<TDatabase> database;
    if (IsServerLocation(location)) {
        database = std::make_shared<TPostgresDatabase>(location);
    } else {
        database = std::make_shared<TSqliteDatabase>(location, TSqliteDatabase::TCreation::ExistingFile);
    }
    if (!HoldsHostTables(*database)) {
        throw Exception("The database " + RedactedLocation(location) +
                        " holds no host database; check --db, or create one with 'medidata-host init'");
    }
    return database;
}

} // namespace

bool IsServerUri(std::string_view location) {
    return std::any_of(std::begin(ServerSchemes), std::end(ServerSchemes), [&](std::string_view scheme) {
        return location.size() >= scheme.size() &&
               boost::urls::grammar::ci_is_equal(location.substr(0, scheme.size()), scheme);
    });
}

bool IsConnectionString(const std::string& location) {
    // Without '=' there can be no keyword=value pair, so libpq is not asked; a URI, which may
    // carry '=' in its query, is judged by its scheme alone.
    if (location.find('=') == std::string::npos || IsServerUri(location)) {
        return false;
    }
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, TOptionsFree> options(
        Libpq().ConninfoParse(location.c_str(), &error));
    // The error text is handed back to libpq on every outcome; only whether options came back
    // decides the result.
    Libpq().Freemem(error);
    return options != nullptr;
}

bool IsServerLocation(const std::string& location) {
    return IsServerUri(location) || IsConnectionString(location);
}

std::string ConnectionTarget(const std::string& location) {
    if (!IsServerUri(location)) {
        return location;
    }
    std::string target = location;
    const std::size_t schemeEnd = target.find("://");
    std::transform(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(schemeEnd), target.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return target;
}

std::shared_ptr<TDatabase> OpenHostDatabase(const std::string& location, TOpenMode mode) {
    // An empty location is refused before either back end could take it as a file name.
    if (location.empty()) {
        throw Exception("No host database given");
    }
    std::shared_ptr<TDatabase> database;
    if (mode == TOpenMode::ExistingOnly) {
        database = OpenExisting(location);
    } else if (IsServerLocation(location)) {
        database = std::make_shared<TPostgresDatabase>(location);
    } else {
        database = std::make_shared<TSqliteDatabase>(location);
    }
    // Runs in both modes; for ExistingOnly the database already holds host tables, so only pending
    // steps apply.
    UpgradeHostSchema(*database);
    return database;
}

} // namespace host::db
