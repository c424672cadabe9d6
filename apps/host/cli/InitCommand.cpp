#include "Commands.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/db/HostSchema.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/platform/Platform.hpp"

#include <iostream>

namespace hostapp {

namespace {

// The database keeps passwords and the client certificate. A file that was made readable to others before is
// left as it is, but its owner hears about it.
void WarnIfReadableByOthers(const std::string& location) {
    if (host::db::IsServerLocation(location) || !host::platform::ReadableByOthers(location)) {
        return;
    }
    std::cerr << "warning: the host database " << location << " is readable by other users; chmod 600 "
              << location << " keeps its passwords private" << std::endl;
}

} // namespace

void AddInitCommand(CLI::App& app, const THostOptions& options) {
    auto* init = app.add_subcommand("init", "create the host database, or bring an older one up to date");
    init->callback([&options] {
        THostSession session(options);
        WarnIfReadableByOthers(options.DatabasePath);
        std::cout << "host database " << host::db::RedactedLocation(options.DatabasePath)
                  << " is ready (layout version "
                  << host::db::StoredSchemaVersion(*session.Host().GetDatabase()) << ")" << std::endl;
    });
}

} // namespace hostapp
