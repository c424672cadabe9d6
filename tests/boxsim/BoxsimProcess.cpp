/*
 * Runs the simulator program and other commands as child processes through posix_spawn. Run
 * executes a command to its end with standard input from /dev/null and its output captured in
 * scratch files. TPki runs the program's "pki" command into a folder. TBoxsim runs "serve", reads
 * its first two lines from a pipe to learn the base and control URLs, and Stop sends SIGTERM and
 * reaps it. File helpers read and write files and fill the receiver into invoice fixtures.
 */
#include "BoxsimProcess.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that every spawned child gets the test process's environment.
extern char** environ;

namespace boxsim::test {

namespace {

// The pointers point into argv's strings and stay valid only while argv is alive and unchanged;
// the trailing nullptr ends the list, as spawn requires.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

int WaitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        throw std::runtime_error("waitpid failed");
    }
    // Follows the shell convention: a normal exit gives its code, and death by a signal gives 128
    // plus its number, for example 137 for SIGKILL (9).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadLine(FILE* stream) {
    char line[512];
    // fgets returns null when end of file comes before any text, which means the child closed its
    // output without announcing.
    if (!std::fgets(line, sizeof line, stream)) {
        throw std::runtime_error("medidata-boxsim ended before it announced its ports");
    }
    std::string text = line;
    // Strips the line ending, whether "\n" or "\r\n".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string After(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) {
        throw std::runtime_error("unexpected announcement: " + line);
    }
    return line.substr(prefix.size());
}

} // namespace

std::string ProgramPath() {
    return MEDIDATA_BOXSIM_PROGRAM;
}
std::string FixturePath(const std::string& name) {
    return std::string(MEDIDATA_BOXSIM_FIXTURES) + "/" + name;
}

std::string InvoiceFixture(const std::string& receiver, const std::string& fixture) {
    std::string invoice = ReadFile(FixturePath(fixture));
    // 8 is the length of "RECEIVER"; every occurrence is replaced, and the next search starts at
    // the position just replaced.
    for (auto at = invoice.find("RECEIVER"); at != std::string::npos; at = invoice.find("RECEIVER", at)) {
        invoice.replace(at, 8, receiver);
    }
    return invoice;
}

std::string ReadFile(const std::string& path) {
    std::ifstream stream{path, std::ios::binary};
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream{path, std::ios::binary | std::ios::trunc} << text;
}

TRunResult Run(const std::vector<std::string>& argv, const host::test::TTempDir& scratch) {
    // The same two file names are used on every call, so each Run truncates the previous run's
    // captured output.
    const std::string out = scratch.File("run.out");
    const std::string err = scratch.File("run.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    std::vector<char*> arguments = ArgumentPointers(argv);
    // posix_spawnp searches PATH, so a bare name such as "curl" works; TBoxsim uses posix_spawn
    // with the program's full path.
    const int failure = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    TRunResult result;
    result.ExitCode = WaitFor(pid);
    result.Out = ReadFile(out);
    result.Err = ReadFile(err);
    return result;
}

TPki::TPki(const host::test::TTempDir& scratch, const std::string& name,
           const std::vector<std::string>& options)
    : Folder(scratch.File(name)) {
    std::vector<std::string> argv{ProgramPath(), "pki", "--out", Folder, "--client-password", ClientPassword};
    argv.insert(argv.end(), options.begin(), options.end());
    const TRunResult result = Run(argv, scratch);
    if (result.ExitCode != 0) {
        throw std::runtime_error("pki failed: " + result.Err);
    }
}

TBoxsim::TBoxsim(const TPki& pki, const std::vector<std::string>& extraArguments) {
    std::vector<std::string> argv{ProgramPath(), "serve",      "--pki",  pki.Folder,    "--username",
                                  Username,      "--password", Password, "--client-id", ClientId};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    // The child's standard output goes to the pipe's write end; the parent closes its own copy so
    // that reading hits end of file once the child closes its output, and ReadLine throws instead
    // of blocking.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child drops the read end, since only the parent reads the announcements.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> arguments = ArgumentPointers(argv);
    const int failure = posix_spawn(&FPid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failure != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start medidata-boxsim");
    }
    // fclose closes the read end once both announcements have been read.
    std::unique_ptr<FILE, int (*)(FILE*)> announcements{fdopen(pipeEnds[0], "r"), &std::fclose};
    // The announcements must come in this order, the Box URL first and the control URL second;
    // anything else throws.
    FBaseUrl = After(ReadLine(announcements.get()), "listening on ");
    FControlUrl = After(ReadLine(announcements.get()), "control on ");
}

int TBoxsim::Stop() {
    if (FPid < 0) {
        return -1;
    }
    kill(FPid, SIGTERM);
    const int code = WaitFor(FPid);
    // Setting -1 makes a second Stop return -1 and keeps the destructor from signalling a process
    // that has already been reaped.
    FPid = -1;
    return code;
}

TBoxsim::~TBoxsim() {
    // A simulator that was never stopped explicitly is still ended with SIGTERM and reaped.
    if (FPid >= 0) {
        Stop();
    }
}

} // namespace boxsim::test
