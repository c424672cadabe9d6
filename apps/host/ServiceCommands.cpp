#include "Commands.hpp"
#include "Service.hpp"
#include "ServiceWaiter.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"

#include <iostream>

namespace hostapp {

namespace {

struct TRunArguments {
    std::int64_t IntervalMs = 0;
    std::int64_t QueueCheckMs = 1000;
    std::string Outbox;
};

// A database server may not be there yet when the service starts (it is still starting, or restarting): the
// service waits for it, with growing pauses, instead of ending. Any other failure to open the database is one
// that waiting does not mend, and ends the service with its reason.
std::unique_ptr<THostSession> OpenSession(const THostOptions& options, IServiceWaiter& waiter) {
    for (int failures = 1;; ++failures) {
        try {
            return std::make_unique<THostSession>(options, std::cerr);
        } catch (const host::db::EDatabaseUnavailable& error) {
            const auto delay = RecoveryDelay(failures);
            std::cerr << host::FormatLocalDateTime(host::Now()) << " error service: "
                      << host::PrintableText(host::db::RedactedIn(error.what(), options.DatabasePath))
                      << "; tried again in " << delay.count() / 1000 << " s" << std::endl;
            if (!waiter.WaitUntil(host::Now() + delay)) {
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
               "until SIGTERM or SIGINT");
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
    run->callback([&options, arguments] { RunService(options, *arguments); });
}

} // namespace hostapp
