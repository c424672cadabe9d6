/*
 * Adds the `log` subcommand, which prints the host's event log from the database, filtered by
 * level and by a start time, and can keep printing new lines. Lines are read in id order after a
 * given id; PrintLines returns the last id it read, and the follow loop passes that back in so
 * that each line is read once.
 */
#include "Commands.hpp"
#include "host/core/Clock.hpp"
#include "host/core/Exception.hpp"
#include "host/core/PrintableText.hpp"
#include "host/log/DatabaseEventLogger.hpp"

#include <iostream>
#include <thread>

namespace hostapp {

namespace {

struct TLogArguments {
    std::string Since;
    // The default "info" shows every kind of line.
    std::string Level = "info";
    bool Follow = false;
};

// The kinds a level shows: "error" only errors, "warning" also warnings, "info" everything.
bool Shows(const std::string& level, int kind) {
    if (level == "error") {
        return kind == host::elkError;
    }
    if (level == "warning") {
        return kind == host::elkError || kind == host::elkWarning;
    }
    return true;
}

// A line whose own timestamp cannot be parsed is shown rather than hidden by --since.
bool LoggedSince(const host::TEventLogLine& line, const std::optional<host::TDateTime>& since) {
    if (!since) {
        return true;
    }
    try {
        return host::ISO8601ToDate(line.LoggedAt) >= *since;
    } catch (const host::Exception&) {
        return true;
    }
}

// afterId moves past every line that is read, including those the filters hide, so the next call
// starts after them and does not read them again.
std::int64_t PrintLines(host::db::TDatabase& database, std::int64_t afterId, const TLogArguments& arguments,
                        const std::optional<host::TDateTime>& since) {
    for (const host::TEventLogLine& line : host::ReadEventLog(database, afterId)) {
        afterId = line.Id;
        if (Shows(arguments.Level, line.Kind) && LoggedSince(line, since)) {
            std::cout << line.LoggedAt << ' ' << host::EventKindName(line.Kind) << (line.Flag ? " !" : "")
                      << ' ' << host::PrintableLines(line.Text) << '\n';
        }
    }
    std::cout.flush();
    return afterId;
}

void ShowLog(const THostOptions& options, const TLogArguments& arguments) {
    THostSession session(options, host::db::TOpenMode::ExistingOnly);
    // --since is parsed once, before anything is printed, so a malformed value fails the command
    // before any output.
    const std::optional<host::TDateTime> since =
        arguments.Since.empty() ? std::nullopt : std::optional(host::ISO8601ToDate(arguments.Since));
    host::db::TDatabase& database = *session.Host().GetDatabase();
    std::int64_t lastId = PrintLines(database, 0, arguments, since);
    // Following checks for new lines once a second; the loop ends only when interrupted or when an
    // exception leaves it.
    while (arguments.Follow) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        lastId = PrintLines(database, lastId, arguments, since);
    }
}

} // namespace

void AddLogCommand(CLI::App& app, const THostOptions& options) {
    auto arguments = std::make_shared<TLogArguments>();
    auto* log = app.add_subcommand("log", "the host's event log: what the service and the module did");
    log->add_option("--since", arguments->Since,
                    "only lines logged at or after this time (\"2026-12-13T08:00\")");
    log->add_option("--level", arguments->Level, "error, warning or info (everything)")
        ->check(CLI::IsMember({"error", "warning", "info"}))
        ->capture_default_str();
    log->add_flag("--follow", arguments->Follow,
                  "keep printing new lines as they are logged, until interrupted");
    log->callback([&options, arguments] { ShowLog(options, *arguments); });
}

} // namespace hostapp
