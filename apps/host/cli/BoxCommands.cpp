/*
 * Registers `box check`, which opens a session and prints what CheckBoxConnection reports when it
 * tries the Box with the stored settings.
 */
#include "BoxConnection.hpp"
#include "Commands.hpp"

#include <iostream>

namespace hostapp {

void AddBoxCommands(CLI::App& app, const THostOptions& options) {
    auto* box = app.add_subcommand("box", "the MediData Box the module talks to");
    box->require_subcommand(1);
    box->add_subcommand("check",
                        "one request with the stored settings and certificate: is the Box reachable?")
        ->callback([&options] {
            THostSession session(options);
            std::cout << CheckBoxConnection(session) << std::endl;
        });
}

} // namespace hostapp
