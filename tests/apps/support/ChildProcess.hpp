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
    // `signalWhenDropped` (SIGKILL, say) is sent to a process still running when the object goes, for one
    // that never ends on its own: a failed test must not wait for it forever.
    explicit TChild(const std::string& commandLine, int signalWhenDropped = 0)
        : FSignalWhenDropped(signalWhenDropped) {
        const char* arguments[] = {"/bin/sh", "-c", commandLine.c_str(), nullptr};
        if (posix_spawn(&FPid, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            throw std::runtime_error("cannot start " + commandLine);
        }
    }
    ~TChild() {
        if (FSignalWhenDropped != 0) {
            Signal(FSignalWhenDropped);
        }
        Wait();
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Start the command with exec, so that the signal reaches the program and not only its shell.
    void Kill() { Signal(SIGKILL); }
    void Signal(int signal) {
        if (FPid > 0) {
            kill(FPid, signal);
        }
    }
    pid_t Pid() const noexcept { return FPid; }
    // The exit status, or 128 plus the signal that ended the process; -1 when it was waited for before.
    int Wait() {
        if (FPid <= 0) {
            return -1;
        }
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t FPid = -1;
    int FSignalWhenDropped = 0;
};

} // namespace hostapp::test
