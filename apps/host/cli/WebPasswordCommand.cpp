#include "Commands.hpp"
#include "StandardInput.hpp"
#include "WebPassword.hpp"
#include "WebUsers.hpp"

#include <iostream>

namespace hostapp {

void AddWebPasswordCommand(CLI::App& app, const THostOptions& options) {
    app.add_subcommand(
           "web-password",
           "set the password of the web console's user admin from standard input (one line), "
           "making that user an administrator if there is none of that name; only its scrypt hash "
           "is kept")
        ->callback([&options] {
            const std::string hash = HashWebPassword(ReadSecretLine(std::cin, "the web console's password"));
            THostSession session(options);
            TWebUsers(*session.Host().GetDatabase()).SetAdminPassword(hash);
            std::cout << "web console password of user " << AdminUserName << " set" << std::endl;
        });
}

} // namespace hostapp
