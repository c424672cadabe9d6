#include "Commands.hpp"
#include "Service.hpp"
#include "ServiceWaiter.hpp"

#include <iostream>

namespace hostapp {

namespace {

struct TRunArguments {
    std::int64_t IntervalMs = 0;
    std::int64_t QueueCheckMs = 1000;
    std::string Outbox;
};

void RunService(const THostOptions& options, const TRunArguments& arguments) {
    // Before anything else: every thread started later inherits the blocked stop signals.
    TSignalWaiter waiter;
    THostSession session(options, std::cerr);
    TServiceOptions serviceOptions;
    serviceOptions.DatabaseLocation = options.DatabasePath;
    serviceOptions.Interval = std::chrono::milliseconds(arguments.IntervalMs);
    serviceOptions.QueueCheck = std::chrono::milliseconds(arguments.QueueCheckMs);
    serviceOptions.Outbox = arguments.Outbox;
    TService(session, serviceOptions, waiter).Run();
}

} // namespace

void AddServiceCommands(CLI::App& app, const THostOptions& options) {
    auto arguments = std::make_shared<TRunArguments>();
    auto* run = app.add_subcommand(
        "run", "the communication service: sends queued items, follows their delivery and takes in documents "
               "until SIGTERM or SIGINT");
    run->add_option("--interval-ms", arguments->IntervalMs,
                    "time between retrievals (default: the provider's, 300 s Box, 3600 s MediPort)")
        ->check(CLI::NonNegativeNumber);
    run->add_option("--queue-check-ms", arguments->QueueCheckMs,
                    "how often the queue and the outbox are looked at")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    run->add_option("--outbox", arguments->Outbox,
                    "folder whose invoice XML files are queued, then moved to sent/ or failed/");
    run->callback([&options, arguments] { RunService(options, *arguments); });
}

} // namespace hostapp
