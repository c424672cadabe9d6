#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace hostapp {

struct TProcessOutcome {
    bool TimedOut = false;
    // The exit status, or 128 plus the signal that ended the process.
    int ExitStatus = 0;
};

// An account without privileges that a program started by root runs as.
struct TUnprivilegedUser {
    std::string Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// The account "nobody", which owns no file of the host; raises host::Exception when the system has none.
TUnprivilegedUser NobodyUser();

// How far a program is shut in beyond its process group.
struct TConfinement {
    // A network namespace of its own with no interface up: the program reaches no host, this one included.
    // For a program not started by root this takes a user namespace too, which the kernel must allow.
    bool NoNetwork = false;
    // The account the program runs as (its supplementary groups dropped); nothing: this process's.
    std::optional<TUnprivilegedUser> User;
    // Variables set in the program's environment over the inherited ones.
    std::vector<std::pair<std::string, std::string>> Environment;
};

// Runs `arguments` (the program's path first) as a process group of its own, standard input from `input`
// (/dev/null unless given), standard output and error into `log`, shut in as `confinement` says. When the
// group is not done within `limit`, every process of the group is killed, so that a hung program and the
// helpers it started cannot outlive the command. The program gets this process's environment without the
// host database's location (it may hold a password) and without the variables that tell libpq where and how
// to connect. Raises host::Exception when the program cannot be started, naming the step that failed.
TProcessOutcome RunBounded(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                           std::chrono::milliseconds limit, const std::filesystem::path& input = "/dev/null",
                           const TConfinement& confinement = {});

} // namespace hostapp
