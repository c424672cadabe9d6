/*
 * Runs one of this program's commands in a child process, with a time limit. The child's standard
 * input and output go through files in a private temporary folder, which is removed when the call
 * returns. The command line repeats this process's database, module and simulator options, so the
 * child works on the same host.
 */
#include "HostCommand.hpp"

#include "BoundedProcess.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"

#include <fstream>
#include <sstream>

namespace hostapp {

namespace {

// A child still running after this long is stopped and counted as failed.
constexpr std::chrono::seconds CommandLimit{60};

// The executable path comes first, then --db, so the child opens the same database. --module and
// --mediport-simulator are passed only when set here, so the child makes the same choices.
std::vector<std::string> Arguments(const THostOptions& options, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{host::platform::ExecutablePath().string(), "--db",
                                       options.DatabasePath};
    if (!options.ModulePath.empty()) {
        arguments.insert(arguments.end(), {"--module", options.ModulePath});
    }
    if (options.MediPortSimulator) {
        arguments.push_back("--mediport-simulator");
    }
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

std::string ReadOutput(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TPrivateFolder::TPrivateFolder(const std::string& prefix)
    : FPath(host::CreateProcessTempDirectory(host::GetTempPath(), prefix)) {}

TPrivateFolder::~TPrivateFolder() {
    host::DeleteDirectory(FPath.string());
}

THostCommandResult RunHostCommand(const THostOptions& options, const std::vector<std::string>& command,
                                  const std::string& input) {
    const TPrivateFolder folder("medidata-command-");
    const std::filesystem::path inputFile = folder.Path() / "input";
    const std::filesystem::path outputFile = folder.Path() / "output";
    // The input is written to a file in the private folder, so a secret reaches the child's
    // standard input and never its arguments.
    host::platform::WritePrivateFile(inputFile, input);
    const TProcessOutcome outcome =
        RunBounded(Arguments(options, command), outputFile,
                   std::chrono::duration_cast<std::chrono::milliseconds>(CommandLimit), inputFile);
    THostCommandResult result;
    result.Output = ReadOutput(outputFile);
    // A run counts as succeeded only if it finished in time and exited with status 0.
    result.Succeeded = !outcome.TimedOut && outcome.ExitStatus == 0;
    if (outcome.TimedOut) {
        // The note goes after whatever output the child wrote before it was stopped.
        result.Output += "\n(stopped after " + std::to_string(CommandLimit.count()) + " s)";
    }
    return result;
}

} // namespace hostapp
