/*
 * Adds the status command. It reads a status report from the host database, prints a one-line
 * verdict, then the service state and the pending work. It ends by throwing TExitStatus with the
 * verdict's severity, which main returns as the process's exit status. Every text taken from the
 * report passes through PrintableText before it is printed. The --ack flag is handed to
 * ReadReport, whose report then carries the counts that were acknowledged.
 */
#include "Commands.hpp"
#include "StatusReport.hpp"
#include "host/core/Clock.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"

#include <iostream>
#include <map>

namespace hostapp {

namespace {

using host::PrintableText;

// A missing or empty entry prints as "-", so every line keeps its shape: a state without last_time
// still prints "at -".
std::string Value(const std::map<std::string, std::string>& state, const std::string& name) {
    const auto found = state.find(name);
    return found == state.end() || found->second.empty() ? std::string("-") : PrintableText(found->second);
}

// A running service shows its pid, start and heartbeat. Otherwise the stop time appears only when
// a stopped_at entry exists; an empty one prints as "(stopped -)".
void PrintService(const TStatusReport& report) {
    const auto& state = report.State;
    std::cout << "service: " << (report.Running ? "running" : "not running");
    if (report.Running) {
        std::cout << " (pid " << Value(state, "pid") << ", active since " << Value(state, "active_since")
                  << ", last heard of " << Value(state, "heartbeat") << ")";
    } else if (state.contains("stopped_at")) {
        std::cout << " (stopped " << Value(state, "stopped_at") << ")";
    }
    std::cout << "\nlast operation: " << Value(state, "last_operation") << ' ' << Value(state, "last_outcome")
              << " at " << Value(state, "last_time") << ": " << Value(state, "last_message")
              << "\nlast retrieval: " << Value(state, "last_retrieval") << ' '
              << Value(state, "last_retrieval_outcome")
              << "\nnext retrieval: " << Value(state, "next_retrieval") << '\n';
    // The outbox line appears only for a non-empty outbox entry. An absent or empty outbox_problem
    // prints as usable.
    if (const auto outbox = state.find("outbox"); outbox != state.end() && !outbox->second.empty()) {
        const auto problem = state.find("outbox_problem");
        std::cout << "outbox: " << PrintableText(outbox->second) << ": "
                  << (problem == state.end() || problem->second.empty() ? std::string("usable")
                                                                        : PrintableText(problem->second))
                  << '\n';
    }
}

void PrintWork(const TStatusReport& report) {
    // The singular is used only for exactly one item: an empty queue prints "0 items".
    std::cout << "queue: " << report.Queue.size() << (report.Queue.size() == 1 ? " item" : " items") << '\n';
    for (const host::TQueuedItem& item : report.Queue) {
        std::cout << "  item " << item.ItemId << ": queued " << host::FormatLocalDateTime(item.QueuedAt);
        // Retry details appear only once at least one attempt has failed.
        if (item.Attempts > 0) {
            std::cout << ", " << item.Attempts << " failed tries, next "
                      << host::FormatLocalDateTime(item.NextAttempt) << ": " << PrintableText(item.LastError);
        }
        std::cout << '\n';
    }
    if (report.Sending) {
        std::cout << "sending: item " << *report.Sending << " (its upload is under way)\n";
    }
    // The waiting-file list prints only when some files wait, one indented line per file.
    if (!report.WaitingFiles.empty()) {
        std::cout << "waiting in the outbox, not taken: " << report.WaitingFiles.size() << " files\n";
        for (const std::string& file : report.WaitingFiles) {
            std::cout << "  " << PrintableText(file) << '\n';
        }
    }
    // An empty action list prints "nothing" instead of a count.
    std::cout << "needs action: "
              << (report.Actions.empty() ? "nothing" : std::to_string(report.Actions.size()) + " items")
              << '\n';
    for (const TActionLine& action : report.Actions) {
        std::cout << "  item " << action.Id << ": " << PrintableText(action.Text) << '\n';
    }
    // Refusals and notifications each print a section only when their list is non-empty.
    if (!report.Refusals.empty()) {
        std::cout << "refused outbox files: " << report.Refusals.size()
                  << " since the last acknowledgement ('medidata-host status --ack' acknowledges them)\n";
        for (const host::TOutboxRefusal& refusal : report.Refusals) {
            std::cout << "  " << host::FormatLocalDateTime(refusal.RefusedAt) << ' '
                      << PrintableText(refusal.FileName) << ": " << PrintableText(refusal.Reason) << '\n';
        }
    }
    if (!report.Notifications.empty()) {
        std::cout << "notifications of the MediData Box asking for something: " << report.Notifications.size()
                  << " ('medidata-host status --ack' acknowledges them)\n";
        for (const TBoxNotification& notification : report.Notifications) {
            std::cout << "  " << PrintableText(notification.LoggedAt) << " bill "
                      << PrintableText(notification.BillNumber) << ": " << PrintableText(notification.Subject)
                      << '\n';
        }
    }
    // std::endl flushes the report here. The two acknowledgement lines follow only when their
    // counts are above zero.
    std::cout << "directory: " << PrintableText(report.Directory) << std::endl;
    if (report.Acknowledged > 0) {
        std::cout << "acknowledged: " << report.Acknowledged << " refused outbox files" << std::endl;
    }
    if (report.AcknowledgedNotifications > 0) {
        std::cout << "acknowledged: " << report.AcknowledgedNotifications << " notifications" << std::endl;
    }
}

void ShowStatus(const THostOptions& options, bool acknowledge) {
    TStatusReport report;
    // Opening and reading share one try block, so any std::exception from either becomes the
    // Unknown answer.
    try {
        THostSession session(options, host::db::TOpenMode::ExistingOnly);
        report = ReadReport(session, options, acknowledge, TModuleLook::Ask);
    } catch (const std::exception& error) {
        // The database location may carry a password, so it is redacted from the error text before
        // printing.
        std::cout << SeverityNames[Unknown] << ": the host database cannot be read: "
                  << PrintableText(host::db::RedactedIn(error.what(), options.DatabasePath)) << std::endl;
        // The status is thrown rather than returned, and main catches TExitStatus and returns its
        // Code.
        throw TExitStatus{Unknown};
    }
    // The verdict line comes first, ahead of every detail line.
    const auto [severity, summary] = Verdict(report);
    std::cout << SeverityNames[severity] << ": " << summary << '\n';
    PrintService(report);
    PrintWork(report);
    // Even an OK verdict ends through TExitStatus, so on both shown paths the exit code is the
    // severity.
    throw TExitStatus{severity};
}

} // namespace

void AddStatusCommand(CLI::App& app, const THostOptions& options) {
    // A shared bool gives the flag a target that outlives this function, for the callback to read.
    auto acknowledge = std::make_shared<bool>(false);
    auto* status = app.add_subcommand(
        "status", "what the service last did, its queue and what needs action; exit status as monitoring "
                  "plugins give it: 0 OK, 1 WARNING (something needs a person), 2 CRITICAL (no service, a "
                  "hanging one, an outbox it cannot use, operations failing), 3 UNKNOWN (the database cannot "
                  "be read)");
    status->add_flag(
        "--ack", *acknowledge,
        "acknowledge the refused outbox files listed, so that they no longer count as a warning");
    status->callback([&options, acknowledge] { ShowStatus(options, *acknowledge); });
}

} // namespace hostapp
