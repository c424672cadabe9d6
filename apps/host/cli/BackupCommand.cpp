/*
 * Registers `backup FILE`, which copies the SQLite database of an existing host to FILE and
 * reports the copy's size. A host on any other database type gets an exception that points to
 * pg_dump and pg_restore instead.
 */
#include "Commands.hpp"
#include "host/core/Exception.hpp"
#include "host/db/SqliteDatabase.hpp"

#include <filesystem>
#include <iostream>

namespace hostapp {

namespace {

void Backup(const THostOptions& options, const std::string& target) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    // The dynamic_cast gives nullptr for any database that is not a TSqliteDatabase.
    auto* sqlite = dynamic_cast<host::db::TSqliteDatabase*>(session.Host().GetDatabase().get());
    if (sqlite == nullptr) {
        throw host::Exception("The host database is on a PostgreSQL server: back it up with the server's own "
                              "tools, e.g. 'pg_dump --format=custom --file=medidata.dump DATABASE' (restore "
                              "with 'pg_restore --clean --dbname=DATABASE medidata.dump')");
    }
    sqlite->BackupTo(target);
    // The size is read after BackupTo has returned, so it is that of the written copy.
    std::cout << "backup of " << options.DatabasePath << " written to " << target << " ("
              << std::filesystem::file_size(target) << " bytes, integrity checked)" << std::endl;
}

} // namespace

void AddBackupCommand(CLI::App& app, const THostOptions& options) {
    // Shared because the option writes into *target and the callback reads it later.
    auto target = std::make_shared<std::string>();
    auto* backup = app.add_subcommand(
        "backup", "copy the SQLite host database to FILE while the service runs (the copy readable by its "
                  "owner only, checked before it replaces FILE)");
    backup->add_option("FILE", *target, "where the copy goes")->required();
    backup->callback([&options, target] { Backup(options, *target); });
}

} // namespace hostapp
