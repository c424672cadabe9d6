/*
 * Adds `init`. Opening a host session creates or updates the database; the command then prints the
 * schema version now stored.
 */
#include "Commands.hpp"
#include "host/db/HostSchema.hpp"

#include <iostream>

namespace hostapp {

void AddInitCommand(CLI::App& app, const THostOptions& options) {
    auto* init = app.add_subcommand("init", "create the host database, or bring an older one up to date");
    init->callback([&options] {
        // Opening the session is the step that creates or updates the database; the rest only
        // reports the result.
        THostSession session(options);
        std::cout << "host database " << options.DatabasePath << " is ready (layout version "
                  << host::db::StoredSchemaVersion(*session.Host().GetDatabase()) << ")" << std::endl;
    });
}

} // namespace hostapp
