/*
 * Adds `module info`, which opens a host session and prints the provider item of the loaded module
 * to standard output.
 */
#include "Commands.hpp"
#include "ProviderItemPrinter.hpp"

#include <iostream>

namespace hostapp {

void AddModuleCommands(CLI::App& app, const THostOptions& options) {
    auto* module = app.add_subcommand("module", "the module library");
    module->require_subcommand(1);
    module->add_subcommand("info", "load the module and show its provider item")->callback([&options] {
        THostSession session(options);
        PrintProviderItem(session.ProviderItem(), std::cout);
    });
}

} // namespace hostapp
