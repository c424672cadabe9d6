/*
 * Adds the `box check` command. It loads the module in a host session and runs the module's
 * published connection check once, printing its result.
 */
#include "Commands.hpp"
#include "host/core/Exception.hpp"

#include <iostream>

namespace hostapp {

void AddBoxCommands(CLI::App& app, const THostOptions& options) {
    auto* box = app.add_subcommand("box", "the MediData Box the module talks to");
    box->require_subcommand(1);
    box->add_subcommand("check",
                        "one request with the stored settings and certificate: is the Box reachable?")
        ->callback([&options] {
            THostSession session(options);
            const auto* check = session.DataModule().FindPublishedAction("CheckBoxConnection");
            // The command depends on the module publishing an action of this name; without it the
            // command fails with an error rather than doing nothing.
            if (check == nullptr) {
                throw host::Exception("The module offers no connection check");
            }
            std::cout << (*check)() << std::endl;
        });
}

} // namespace hostapp
