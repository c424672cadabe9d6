#pragma once

#include "HostSession.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace hostapp {

// A folder of this process that only its user can enter, for files a command reads or writes (a secret, an
// uploaded certificate), removed with everything in it on every path out.
class TPrivateFolder {
public:
    explicit TPrivateFolder(const std::string& prefix);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// What one of this program's commands printed, and whether it succeeded.
struct THostCommandResult {
    bool Succeeded = false;
    std::string Output;
};

// Runs one of this program's commands on the same database and module, in a process of its own, with `input`
// as its standard input (for secrets, which never go into arguments). The module keeps one data module per
// process, the running service's; a command that needs the module (a setting, the certificate, the
// connection check) therefore runs beside the service rather than inside it, exactly as a person would type
// it. A command that has not finished within a minute is stopped and counts as failed.
THostCommandResult RunHostCommand(const THostOptions& options, const std::vector<std::string>& command,
                                  const std::string& input = {});

} // namespace hostapp
