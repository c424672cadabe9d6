/*
 * Adds web-password, which reads one line of standard input, hashes it with HashWebPassword and
 * stores only that hash in the host's data store.
 */
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "WebPassword.hpp"

#include <iostream>

namespace hostapp {

void AddWebPasswordCommand(CLI::App& app, const THostOptions& options) {
    app.add_subcommand("web-password",
                       "set the web console's password from standard input (one line); only its scrypt hash "
                       "is kept")
        ->callback([&options] {
            // The password is read and hashed before the session opens, so input that ends early
            // fails before the database is touched.
            const std::string hash = HashWebPassword(ReadSecretLine(std::cin, "the web console's password"));
            THostSession session(options);
            StoreWebPassword(*session.Host().GetDataStore(), hash);
            std::cout << "web console password set" << std::endl;
        });
}

} // namespace hostapp
