#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace hostapp {

struct TProcessOutcome {
    bool TimedOut = false;
    // The exit status, or 128 plus the signal that ended the process.
    int ExitStatus = 0;
};

// Runs `arguments` (the program's path first) as a process group of its own, standard input from `input`
// (/dev/null unless given), standard output and error into `log`. When the group is not done within `limit`,
// every process of the group is killed, so that a hung program and the helpers it started cannot outlive the
// command. The program gets this process's environment without the host database's location (it may hold a
// password) and without the variables that tell libpq where and how to connect. Raises host::Exception when
// the program cannot be started.
TProcessOutcome RunBounded(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                           std::chrono::milliseconds limit, const std::filesystem::path& input = "/dev/null");

} // namespace hostapp
