#include "BoundedProcess.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace hostapp {

namespace {

// The steps the child takes between the fork and the program; the one that failed is told to the parent.
enum TStep : int { Group, Input, Log, Network, UserMapping, Groups, GroupId, UserId, Folder, Program };

constexpr const char* StepNames[] = {
    "its process group",  "its standard input",  "its log",   "a network namespace of its own",
    "its user namespace", "dropping its groups", "its group", "its user",
    "its working folder", "the program itself"};

struct TChildFailure {
    int Step = 0;
    int Error = 0;
};

// The program's own environment without what names or opens the host database (its location may hold a
// password, and libpq reads PG* variables), with the confinement's variables over it.
std::vector<std::string> ChildEnvironment(const TConfinement& confinement) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const auto named = [&](const auto& set) { return variable.starts_with(set.first + '='); };
        if (!variable.starts_with("MEDIDATA_HOST_DB=") && !variable.starts_with("PG") &&
            std::none_of(confinement.Environment.begin(), confinement.Environment.end(), named)) {
            variables.emplace_back(variable);
        }
    }
    for (const auto& [name, value] : confinement.Environment) {
        variables.push_back(name + '=' + value);
    }
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, made before it starts: it shares this process's memory, so it may only make
// system calls, never allocate or take a lock another thread may hold.
struct TChildPlan {
    TChildPlan(std::vector<std::string> arguments, const std::filesystem::path& log,
               const std::filesystem::path& input, const TConfinement& confinement)
        : Arguments(std::move(arguments)), Environment(ChildEnvironment(confinement)),
          Argv(Pointers(Arguments)), Envp(Pointers(Environment)), Input(input.string()), Log(log.string()),
          NoNetwork(confinement.NoNetwork), Root(geteuid() == 0),
          UidMap(std::to_string(geteuid()) + ' ' + std::to_string(geteuid()) + " 1\n"),
          GidMap(std::to_string(getegid()) + ' ' + std::to_string(getegid()) + " 1\n"),
          User(confinement.User) {}

    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    std::vector<char*> Argv;
    std::vector<char*> Envp;
    std::string Input;
    std::string Log;
    bool NoNetwork;
    // Root may make a network namespace on its own; anyone else makes it inside a user namespace, in which
    // they keep their own user and group.
    bool Root;
    std::string UidMap;
    std::string GidMap;
    std::optional<TUnprivilegedUser> User;
};

[[noreturn]] void Fail(int report, TStep step) {
    const TChildFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = write(report, &failure, sizeof failure);
    _exit(127);
}

bool WriteProcFile(const char* path, std::string_view text) {
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

// The child shares this process's memory until it runs the program, like the child of posix_spawn: the
// library calls that change ids would tell this process's threads to change theirs too, so the ids are set
// with the system calls themselves.
void BecomeUser(const TUnprivilegedUser& user, int report) {
    if (syscall(SYS_setgroups, 0, nullptr) != 0) {
        Fail(report, Groups);
    }
    if (syscall(SYS_setresgid, user.Gid, user.Gid, user.Gid) != 0) {
        Fail(report, GroupId);
    }
    if (syscall(SYS_setresuid, user.Uid, user.Uid, user.Uid) != 0) {
        Fail(report, UserId);
    }
    if (chdir("/") != 0) {
        Fail(report, Folder);
    }
}

// Only what the program is given stays open in it: a descriptor this process holds (the database, the
// console's sockets) that a library opened without close-on-exec is closed.
void CloseInherited(int report) {
    if (report > 3) {
        close_range(3, static_cast<unsigned>(report) - 1, 0);
    }
    close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
}

// A handler of this process would run in the child, on the child's stack, for a signal before the program
// starts: the child takes the default for every signal this process handles.
void DefaultSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigaction(signal, &action, nullptr);
        }
    }
}

// The child: a process group of its own (a time-out ends it whole), an empty signal mask (started from a
// thread of the service, it would otherwise inherit the blocked stop signals and ignore a plain kill), its
// input and log, then the user namespace's mapping and the user, then the program.
[[noreturn]] void RunChild(const TChildPlan& plan, int report) {
    DefaultSignals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setpgid(0, 0) != 0) {
        Fail(report, Group);
    }
    const int input = open(plan.Input.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) {
        Fail(report, Input);
    }
    const int log = open(plan.Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0 || dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0) {
        Fail(report, Log);
    }
    CloseInherited(report);
    // Made by the clone in a user namespace of its own, the child keeps its user and group there.
    if (plan.NoNetwork && !plan.Root &&
        (!WriteProcFile("/proc/self/uid_map", plan.UidMap) ||
         !WriteProcFile("/proc/self/setgroups", "deny") ||
         !WriteProcFile("/proc/self/gid_map", plan.GidMap))) {
        Fail(report, UserMapping);
    }
    if (plan.User) {
        BecomeUser(*plan.User, report);
    }
    execve(plan.Argv[0], plan.Argv.data(), plan.Envp.data());
    Fail(report, Program);
}

struct TChildStart {
    const TChildPlan* Plan;
    int Report;
};

int ChildMain(void* start) {
    const auto* child = static_cast<const TChildStart*>(start);
    RunChild(*child->Plan, child->Report);
}

// Root may make a network namespace on its own; anyone else makes it inside a user namespace.
int CloneFlags(const TChildPlan& plan) {
    int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
    if (plan.NoNetwork) {
        flags |= plan.Root ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET;
    }
    return flags;
}

int StatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Starts the child and, once it runs the program or has given up, learns which step failed: the report pipe
// closes on exec and carries a failure otherwise. The child shares this process's memory and this thread
// waits until it has run the program (as posix_spawn's child does), so that no copy of this process, with its
// command line and environment, lingers.
pid_t Spawn(const TChildPlan& plan) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw host::Exception("Cannot start " + plan.Arguments[0] + ": " + std::strerror(errno));
    }
    std::vector<char> stack(256 * 1024);
    TChildStart start{&plan, report[1]};
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = clone(ChildMain, stack.data() + stack.size(), CloneFlags(plan), &start);
    const int cloneError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(report[1]);
    TChildFailure failure;
    ssize_t got = 0;
    if (pid > 0) {
        while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);
    if (pid < 0) {
        throw host::Exception("Cannot start " + plan.Arguments[0] + ": " +
                              (plan.NoNetwork ? StepNames[Network] + std::string(": ") : std::string()) +
                              std::strerror(cloneError));
    }
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int waitStatus = 0;
        while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        throw host::Exception("Cannot start " + plan.Arguments[0] + ": " + StepNames[failure.Step] + ": " +
                              std::strerror(failure.Error));
    }
    return pid;
}

} // namespace

TUnprivilegedUser NobodyUser() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r("nobody", &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        throw host::Exception(
            "This system has no user \"nobody\" to run a helper program without privileges");
    }
    return {"nobody", entry.pw_uid, entry.pw_gid};
}

TProcessOutcome RunBounded(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                           std::chrono::milliseconds limit, const std::filesystem::path& input,
                           const TConfinement& confinement) {
    const TChildPlan plan(arguments, log, input, confinement);
    const pid_t pid = Spawn(plan);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int waitStatus = 0;
    while (true) {
        const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid) {
            return {false, StatusOf(waitStatus)};
        }
        if (done < 0 && errno != EINTR) {
            throw host::Exception("Lost track of " + arguments[0] + ": " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The leader is not reaped yet, so the group id is still this group's and no other.
            kill(-pid, SIGKILL);
            while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            return {true, StatusOf(waitStatus)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace hostapp
