#pragma once

#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace hostapp::test {

// One shell command running as its own process, which a test may kill at a moment of its choosing.
class TChild {
public:
    explicit TChild(const std::string& commandLine) {
        const char* arguments[] = {"/bin/sh", "-c", commandLine.c_str(), nullptr};
        if (posix_spawn(&FPid, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            throw std::runtime_error("cannot start " + commandLine);
        }
    }
    ~TChild() { Wait(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Start the command with exec, so that the signal reaches the program and not only its shell.
    void Kill() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
        }
    }
    void Wait() {
        if (FPid > 0) {
            int status = 0;
            waitpid(FPid, &status, 0);
            FPid = -1;
        }
    }

private:
    pid_t FPid = -1;
};

} // namespace hostapp::test
