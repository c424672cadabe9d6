#pragma once

#include "HostSession.hpp"

#include <CLI/CLI.hpp>

namespace hostapp {

// Ends the program with this exit status once a command has said what it had to say; monitoring tools read
// the status of `status`.
struct TExitStatus {
    int Code = 0;
};

// Each adds its sub-commands to the program; the commands read the shared options when they run.
void AddInitCommand(CLI::App& app, const THostOptions& options);
void AddSettingsCommands(CLI::App& app, const THostOptions& options);
void AddCertCommands(CLI::App& app, const THostOptions& options);
void AddModuleCommands(CLI::App& app, const THostOptions& options);
void AddDemoCommand(CLI::App& app, const THostOptions& options);
void AddBoxCommands(CLI::App& app, const THostOptions& options);
void AddBillCommands(CLI::App& app, const THostOptions& options);
void AddAddressCommands(CLI::App& app, const THostOptions& options);
void AddItemCommands(CLI::App& app, const THostOptions& options);
// `items settle`, below the `items` command.
void AddSettleCommand(CLI::App& items, const THostOptions& options);
void AddServiceCommands(CLI::App& app, const THostOptions& options);
void AddStatusCommand(CLI::App& app, const THostOptions& options);
// `practices list`: the status of every practice configured for medidata-host@NAME.
void AddPracticesCommand(CLI::App& app, const THostOptions& options);
void AddLogCommand(CLI::App& app, const THostOptions& options);
void AddParticipantCommands(CLI::App& app, const THostOptions& options);
void AddBackupCommand(CLI::App& app, const THostOptions& options);
void AddWebPasswordCommand(CLI::App& app, const THostOptions& options);
// `alerts set|show|test`: the e-mail alerts' mail server and recipients.
void AddAlertCommands(CLI::App& app, const THostOptions& options);

} // namespace hostapp
