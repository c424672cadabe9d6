/*
 * Adds web-user with add, list, remove and password subcommands, which manage the web console's
 * named users through TWebUsers on the host database. One TWebUserArguments object serves all four
 * subcommands, and exactly one subcommand is required per call. Passwords come from one line of
 * standard input and are kept only as HashWebPassword's result. Add opens its session in the
 * default mode, while list, remove and password use ExistingOnly.
 */
#include "Commands.hpp"
#include "StandardInput.hpp"
#include "WebPassword.hpp"
#include "WebUsers.hpp"
#include "host/core/Exception.hpp"

#include <iostream>
#include <memory>

namespace hostapp {

namespace {

struct TWebUserArguments {
    std::string Name;
    std::string Role;
};

// The password of a user, from standard input as every secret of the program.
std::string HashedPasswordOf(const std::string& name) {
    // The prompt names the user, so a failed read says whose password was missing.
    return HashWebPassword(ReadSecretLine(std::cin, "the password of the web console's user " + name));
}

// Turns a role name such as "admin" into a TWebRole. Any name WebRoleNamed does not know raises an
// exception naming the two roles.
TWebRole RoleNamed(const std::string& name) {
    if (const auto role = WebRoleNamed(name)) {
        return *role;
    }
    throw host::Exception("\"" + name + "\" is no role of the web console: admin or staff");
}

// The order matters: the role and name are checked, then the password is read, then the database
// is opened. A bad argument therefore fails before standard input is consumed.
void AddUser(const THostOptions& options, const TWebUserArguments& arguments) {
    const TWebRole role = RoleNamed(arguments.Role);
    RequireWebUserName(arguments.Name);
    const std::string hash = HashedPasswordOf(arguments.Name);
    THostSession session(options);
    TWebUsers(*session.Host().GetDatabase()).Add({arguments.Name, role}, hash);
    std::cout << "web console user " << arguments.Name << " added (" << WebRoleName(role) << ")" << std::endl;
}

void ListUsers(const THostOptions& options) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    // Prints one line per user, with the name and role separated by a tab.
    for (const TWebUser& user : TWebUsers(*session.Host().GetDatabase()).List()) {
        std::cout << user.Name << '\t' << WebRoleName(user.Role) << '\n';
    }
}

void RemoveUser(const THostOptions& options, const TWebUserArguments& arguments) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    // A false result from Remove becomes an error naming the user.
    if (!TWebUsers(*session.Host().GetDatabase()).Remove(arguments.Name)) {
        throw host::Exception("The web console has no user " + arguments.Name);
    }
    std::cout << "web console user " << arguments.Name << " removed, their sessions ended" << std::endl;
}

void ChangePassword(const THostOptions& options, const TWebUserArguments& arguments) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    TWebUsers users(*session.Host().GetDatabase());
    // The user is checked before the password is read, so an unknown name fails without consuming
    // standard input.
    if (!users.Find(arguments.Name)) {
        throw host::Exception("The web console has no user " + arguments.Name);
    }
    users.SetPassword(arguments.Name, HashedPasswordOf(arguments.Name));
    std::cout << "web console password of user " << arguments.Name << " set" << std::endl;
}

} // namespace

void AddWebUserCommands(CLI::App& app, const THostOptions& options) {
    auto* users = app.add_subcommand("web-user", "the web console's named users and their roles");
    users->require_subcommand(1);
    // Every subcommand binds its options to this one shared object, which stays alive for the
    // callbacks after this function returns.
    auto arguments = std::make_shared<TWebUserArguments>();

    auto* add = users->add_subcommand(
        "add",
        "add a user with a role, the password from standard input (one line); admin may do everything, "
        "staff the daily work but not the configuration or the certificate");
    add->add_option("name", arguments->Name, "the user's name: letters, digits, '.', '_', '-', '@'")
        ->required();
    add->add_option("--role", arguments->Role, "admin or staff")->required();
    add->callback([&options, arguments] { AddUser(options, *arguments); });

    // List has no arguments and only reads.
    users->add_subcommand("list", "every user with their role, one a line")->callback([&options] {
        ListUsers(options);
    });

    auto* remove = users->add_subcommand("remove", "remove a user and end their sessions");
    remove->add_option("name", arguments->Name, "the user's name")->required();
    remove->callback([&options, arguments] { RemoveUser(options, *arguments); });

    auto* password =
        users->add_subcommand("password", "set a user's password from standard input (one line)");
    password->add_option("name", arguments->Name, "the user's name")->required();
    password->callback([&options, arguments] { ChangePassword(options, *arguments); });
}

} // namespace hostapp
