#include "Commands.hpp"
#include "Service.hpp"
#include "ServiceWaiter.hpp"
#include "WebConsole.hpp"
#include "WebServer.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"

#include <iostream>

namespace hostapp {

namespace {

struct TRunArguments {
    std::int64_t IntervalMs = 0;
    std::int64_t QueueCheckMs = 1000;
    std::string Outbox;
    std::string Web;
    std::string WebCertificate;
};

// The web console serves from threads of its own beside the service, on a database connection of its own, so
// that a person's page never holds up a retrieval or an upload.
struct TWebConsoleRun {
    TWebConsole Console;
    TWebServer Server;

    TWebConsoleRun(const THostOptions& options, const TRunArguments& arguments, THostSession& module)
        : Console(options, module),
          Server(arguments.Web,
                 arguments.WebCertificate.empty()
                     ? std::nullopt
                     : std::optional<std::filesystem::path>(arguments.WebCertificate),
                 [this](const TWebRequest& request) { return Console.Handle(request); }) {}
};

// A database server may not be there yet when the service starts (it is still starting, or restarting), or
// the database's disk is full or its file locked by another process: the service waits, with growing pauses,
// instead of ending. Any other failure to open the database is one that waiting does not mend, and ends the
// service with its reason.
std::unique_ptr<THostSession> OpenSession(const THostOptions& options, IServiceWaiter& waiter) {
    for (int failures = 1;; ++failures) {
        try {
            return std::make_unique<THostSession>(options, std::cerr);
        } catch (const host::db::EDatabaseUnavailable& error) {
            const auto delay = RecoveryDelay(failures);
            std::cerr << host::FormatLocalDateTime(host::Now()) << " error service: "
                      << host::PrintableText(host::db::RedactedIn(error.what(), options.DatabasePath))
                      << "; tried again in " << delay.count() / 1000 << " s" << std::endl;
            if (!waiter.WaitUntil(host::MonotonicNow() + delay)) {
                return nullptr;
            }
        }
    }
}

void RunService(const THostOptions& options, const TRunArguments& arguments) {
    // Before anything else: every thread started later inherits the blocked stop signals.
    TSignalWaiter waiter;
    const std::unique_ptr<THostSession> session = OpenSession(options, waiter);
    if (!session) {
        return;
    }
    std::unique_ptr<TWebConsoleRun> web;
    if (!arguments.Web.empty()) {
        // The process's one data module, loaded before the console's threads may ask it for anything.
        session->DataModule();
        web = std::make_unique<TWebConsoleRun>(options, arguments, *session);
        std::cerr << "web console on " << web->Server.Url() << std::endl;
    }
    TServiceOptions serviceOptions;
    serviceOptions.DatabaseLocation = options.DatabasePath;
    serviceOptions.Interval = std::chrono::milliseconds(arguments.IntervalMs);
    serviceOptions.QueueCheck = std::chrono::milliseconds(arguments.QueueCheckMs);
    serviceOptions.Outbox = arguments.Outbox;
    TService(*session, serviceOptions, waiter).Run();
}

} // namespace

void AddServiceCommands(CLI::App& app, const THostOptions& options) {
    auto arguments = std::make_shared<TRunArguments>();
    auto* run = app.add_subcommand(
        "run", "the communication service: sends queued items, follows their delivery and takes in documents "
               "until SIGTERM, SIGINT, SIGHUP or SIGQUIT (the exchange under way is finished first)");
    run->add_option("--interval-ms", arguments->IntervalMs,
                    "time between retrievals, at most a day (default: the provider's, 300 s Box, 3600 s "
                    "MediPort)")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{LongestInterval.count()}));
    run->add_option("--queue-check-ms", arguments->QueueCheckMs,
                    "how often the queue and the outbox are looked at, at most a day")
        ->capture_default_str()
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{LongestInterval.count()}));
    run->add_option("--outbox", arguments->Outbox,
                    "folder whose invoice XML files are queued, then moved to sent/ or failed/");
    auto* web = run->add_option("--web", arguments->Web,
                                "serve the web console on ADDRESS:PORT, or on PORT of the loopback address "
                                "(default: off; set its password with 'medidata-host web-password')");
    run->add_option("--web-cert", arguments->WebCertificate,
                    "serve the web console over TLS with this PEM file (certificate chain and private key)")
        ->needs(web);
    run->callback([&options, arguments] { RunService(options, *arguments); });
}

} // namespace hostapp
