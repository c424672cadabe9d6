#include "Commands.hpp"
#include "host/com/ComRuntime.hpp"
#include "host/core/Exception.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"medidata-host: runs the MediData provider module the way the practice server does"};
    app.require_subcommand(1);
    app.fallthrough();
    hostapp::THostOptions options;
    // From the environment too: a practice's service (medidata-host@NAME) is told its database so, where no
    // other user of the machine can read a password in it, as they can read a command line.
    app.add_option("--db", options.DatabasePath,
                   "host database: an SQLite file, or a postgresql:// URI or libpq connection string")
        ->envname("MEDIDATA_HOST_DB")
        ->capture_default_str();
    app.add_option("--module", options.ModulePath,
                   "module library (default: lib/MediDataProvider.so beside bin/)");

    app.add_flag("--mediport-simulator", options.MediPortSimulator,
                 "serve the MediPort mode with the MediPort simulator (state kept beside the database)");

    // The module's MediPort mode needs COM in the thread that calls it, as the practice server provides.
    const host::com::TComApartment apartment;
    hostapp::AddInitCommand(app, options);
    hostapp::AddSettingsCommands(app, options);
    hostapp::AddCertCommands(app, options);
    hostapp::AddModuleCommands(app, options);
    hostapp::AddBillCommands(app, options);
    hostapp::AddAddressCommands(app, options);
    hostapp::AddBoxCommands(app, options);
    hostapp::AddParticipantCommands(app, options);
    hostapp::AddItemCommands(app, options);
    hostapp::AddServiceCommands(app, options);
    hostapp::AddStatusCommand(app, options);
    hostapp::AddPracticesCommand(app, options);
    hostapp::AddLogCommand(app, options);
    hostapp::AddBackupCommand(app, options);
    hostapp::AddWebPasswordCommand(app, options);
    hostapp::AddAlertCommands(app, options);
    hostapp::AddDemoCommand(app, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const hostapp::TExitStatus& status) {
        return status.Code;
    } catch (const std::exception& error) {
        // Whatever failed, a password in the database location is not shown.
        std::cerr << "error: "
                  << host::PrintableLines(host::db::RedactedIn(error.what(), options.DatabasePath))
                  << std::endl;
        const auto* com = dynamic_cast<const host::com::EOleSysError*>(&error);
        if (com && com->ErrorCode() == host::com::REGDB_E_CLASSNOTREG) {
            std::cerr << "No MediPort client is installed on this machine; --mediport-simulator serves the "
                         "MediPort "
                         "mode with the simulator."
                      << std::endl;
        }
        return 1;
    }
    return 0;
}
