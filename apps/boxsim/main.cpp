/*
 * Command line of the simulator, with two subcommands: `pki` writes a test CA, server and client
 * certificates, and `serve` runs the simulated Box with its fault options. Every option is bound
 * to a variable owned by main. CLI11 runs the chosen subcommand's callback inside app.parse, so
 * that work starts only after all options are read. Exceptions thrown by that work reach the same
 * catch blocks as parse errors.
 */
#include "boxsim/Pki.hpp"
#include "boxsim/Serve.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <limits>

namespace {

// The base path always starts and ends with "/", whatever the user typed.
std::string NormalisedBasePath(std::string path) {
    // An empty path gets its leading '/' here, and the next check then leaves the single "/" as it
    // is. "api" becomes "/api/".
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

// The bound variables are taken by reference and the callback captures them by reference, so they
// must outlive app.parse; main's locals do.
void AddPkiCommand(CLI::App& app, std::string& folder, std::string& password, bool& legacy) {
    CLI::App* pki = app.add_subcommand("pki", "write a test CA, a server certificate and a client PFX");
    pki->add_option("--out", folder, "folder for ca.pem, server.pem, server-key.pem and client.pfx")
        ->required();
    pki->add_option("--client-password", password, "password of client.pfx")->capture_default_str();
    pki->add_flag("--legacy", legacy,
                  "client.pfx in the older form: RC2-40 and 3DES encryption, SHA-1 MAC (openssl -legacy)");
    // Runs during parse, after --out, --client-password and --legacy are set; --legacy chooses the
    // older PFX form.
    pki->callback([&] {
        boxsim::WritePki(folder, password, legacy ? boxsim::TPfxForm::Legacy : boxsim::TPfxForm::Current);
        std::cout << "wrote ca.pem, server.pem, server-key.pem and client.pfx to " << folder << std::endl;
    });
}

// Each share option is a probability, so the range check refuses anything outside 0 to 1 while
// parsing, before serving starts.
void AddFaultOptions(CLI::App& serve, boxsim::TFaultOptions& faults) {
    serve.add_option("--latency-ms", faults.LatencyMs, "delay before every answer");
    serve
        .add_option("--error-share", faults.ErrorShare,
                    "share of answers replaced by a 500 after the request was carried out")
        ->check(CLI::Range(0.0, 1.0));
    serve.add_option("--malformed-json-share", faults.MalformedJsonShare, "share of JSON answers cut short")
        ->check(CLI::Range(0.0, 1.0));
    serve.add_option("--drop-share", faults.DropShare, "share of answers broken off midway")
        ->check(CLI::Range(0.0, 1.0));
    serve.add_option("--slow-body-ms", faults.SlowBodyMs, "pause between 256-byte pieces of every answer");
    serve
        .add_option("--drop-after-body-share", faults.DropAfterBodyShare,
                    "share of requests carried out (an upload recorded), then closed without any answer")
        ->check(CLI::Range(0.0, 1.0));
    // With the same seed the fault draws repeat from one run to the next.
    serve.add_option("--fault-seed", faults.Seed, "seed of the fault draws")->capture_default_str();
}

// Faults aimed at one operation: the answer to an upload taken, chosen uploads, the notification lists.
void AddTargetedFaultOptions(CLI::App& serve, boxsim::TFaultOptions& faults) {
    serve
        .add_option("--empty-success-share", faults.EmptySuccessShare,
                    "share of uploads taken and answered 201 with an empty body, no content type")
        ->check(CLI::Range(0.0, 1.0));
    serve
        .add_option("--cut-success-share", faults.CutSuccessShare,
                    "share of uploads taken and answered 201 with JSON cut short")
        ->check(CLI::Range(0.0, 1.0));
    // The list is given as "2,5"; the range starts at 1 because uploads are counted from 1, so 0
    // is refused.
    serve
        .add_option("--fail-upload", faults.FailUploads,
                    "upload requests N,M,... (counted from 1) answered 500 and not recorded")
        ->delimiter(',')
        ->check(CLI::Range(1u, std::numeric_limits<unsigned>::max()));
    // Only statuses from 400 to 599 pass, so this option can only produce client or server errors.
    serve
        .add_option("--fail-participants", faults.FailParticipants,
                    "answer every participant directory request with this status (e.g. 404, as a proxy "
                    "that does not pass the path on), while everything else works")
        ->check(CLI::Range(400u, 599u));
    serve.add_flag("--notifications-drop-marked", faults.NotificationsDropMarked,
                   "notification lists page by offset over the entries not marked fetched yet");
}

// Only one of --reject-expect and --ignore-expect may be given.
void AddExpectOptions(CLI::App& serve, boxsim::TServeOptions& options) {
    auto* reject =
        serve.add_flag("--reject-expect", options.RejectExpect, "answer Expect: 100-continue with 417");
    serve
        .add_flag("--ignore-expect", options.IgnoreExpect,
                  "never send 100 Continue; wait for the body, then answer as usual")
        ->excludes(reject);
    // Each listed value must be a 1xx status.
    serve
        .add_option("--interim-status", options.InterimStatuses,
                    "1xx answers sent before every final answer, e.g. 102,103")
        ->delimiter(',')
        ->check(CLI::Range(100, 199))
        ->check([](const std::string& status) {
            // A CLI11 validator accepts on an empty string and refuses with any other text, which
            // it shows as the error; 101 is refused on top of the range check.
            return status == "101" ? std::string("101 would switch protocols") : std::string();
        });
}

void AddServeCommand(CLI::App& app, boxsim::TServeOptions& options) {
    CLI::App* serve = app.add_subcommand("serve", "run the simulated MediData Box until SIGINT or SIGTERM");
    serve->add_option("--pki", options.PkiFolder, "folder written by the pki command")->required();
    serve->add_option("--username", options.Username, "Box user")->required();
    serve->add_option("--password", options.Password, "Box password")->required();
    serve->add_option("--client-id", options.ClientId, "expected X-CLIENT-ID")->required();
    serve->add_option("--listen", options.Listen, "HTTPS address")->capture_default_str();
    serve->add_option("--control", options.Control, "control address (plain HTTP)")->capture_default_str();
    serve->add_option("--base-path", options.BasePath, "path of the REST interface")->capture_default_str();
    // A generated count and a participants file both fill the participant list, so only one of
    // them may be given.
    auto* count = serve->add_option("--participants", options.ParticipantCount, "generated participants")
                      ->capture_default_str();
    serve->add_option("--participants-file", options.ParticipantsFile, "JSON array of participants")
        ->excludes(count);
    serve->add_option("--processing-polls", options.ProcessingPolls, "status queries answered PROCESSING")
        ->capture_default_str();
    // Several accounts and a state file cannot be combined: --accounts excludes --state.
    auto* state =
        serve->add_option("--state", options.StateFile, "SQLite file that keeps the state across restarts");
    serve
        ->add_option(
            "--accounts", options.Accounts,
            "accounts served, each with its own uploads, downloads and notifications; the k-th from 2 "
            "has -k appended to user, password and client id")
        ->check(CLI::Range(1U, 10000U))
        ->excludes(state)
        ->capture_default_str();
    serve->add_option("--max-body", options.MaxBodyBytes, "largest accepted request body in bytes")
        ->capture_default_str();
    AddExpectOptions(*serve, options);
    AddFaultOptions(*serve, options.Faults);
    AddTargetedFaultOptions(*serve, options.Faults);
    // The base path is normalised only here, once every option is parsed, so whatever the user
    // typed reaches Serve as "/…/".
    serve->callback([&] {
        options.BasePath = NormalisedBasePath(options.BasePath);
        boxsim::Serve(options, std::cout);
    });
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"medidata-boxsim: a MediData Box to try the provider module without a MediData account"};
    // Exactly one subcommand must be named; with none, parse throws a ParseError, which app.exit
    // reports.
    app.require_subcommand(1);
    std::string pkiFolder;
    // This default is what --client-password shows in help and what pki uses when the option is
    // not given.
    std::string clientPassword = "boxsim";
    bool legacyPfx = false;
    boxsim::TServeOptions options;
    AddPkiCommand(app, pkiFolder, clientPassword, legacyPfx);
    AddServeCommand(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints help or the parse error and returns the exit code that fits it.
        return app.exit(error);
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
