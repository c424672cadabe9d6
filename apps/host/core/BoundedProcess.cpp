#include "BoundedProcess.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace hostapp {

namespace {

// Owns the spawn attributes and file actions for the one call that needs them.
class TSpawnSetup {
public:
    TSpawnSetup(const std::filesystem::path& log, const std::filesystem::path& input) {
        posix_spawnattr_init(&FAttributes);
        posix_spawn_file_actions_init(&FActions);
        // Process group 0: the child leads a new group, which a time-out ends as a whole. Its signal mask is
        // empty: started from a thread of the service, it would otherwise inherit the service's blocked stop
        // signals and ignore a plain kill.
        posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setpgroup(&FAttributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&FAttributes, &none);
        posix_spawn_file_actions_addopen(&FActions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&FActions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&FActions, STDOUT_FILENO, STDERR_FILENO);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&FActions);
        posix_spawnattr_destroy(&FAttributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    const posix_spawnattr_t* Attributes() const { return &FAttributes; }
    const posix_spawn_file_actions_t* Actions() const { return &FActions; }

private:
    posix_spawnattr_t FAttributes{};
    posix_spawn_file_actions_t FActions{};
};

// The program's own environment without what names or opens the host database (its location may hold a
// password, and libpq reads PG* variables): a helper such as the printer needs none of it.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("MEDIDATA_HOST_DB=") && !variable.starts_with("PG")) {
            variables.emplace_back(variable);
        }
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

pid_t Spawn(std::vector<std::string> arguments, const std::filesystem::path& log,
            const std::filesystem::path& input) {
    std::vector<std::string> environment = ChildEnvironment();
    const std::vector<char*> argv = Pointers(arguments);
    const std::vector<char*> envp = Pointers(environment);
    const TSpawnSetup setup(log, input);
    pid_t pid = -1;
    const int failure =
        posix_spawn(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), envp.data());
    if (failure != 0) {
        throw host::Exception("Cannot start " + arguments[0] + ": " + std::strerror(failure));
    }
    return pid;
}

int StatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

} // namespace

TProcessOutcome RunBounded(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                           std::chrono::milliseconds limit, const std::filesystem::path& input) {
    const pid_t pid = Spawn(arguments, log, input);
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
