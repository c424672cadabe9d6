/*
 * Implements `status`. It reads the service state, the send queue, the items needing a person, the
 * unacknowledged outbox refusals and the participant directory into one TStatusReport, judges it
 * with Verdict, and prints a report headed by the severity. The severity becomes the exit status,
 * as monitoring plugins use it, and leaves by a thrown TExitStatus. A database that cannot be
 * opened or read gives UNKNOWN before anything else is printed. With --ack, the refusals found are
 * acknowledged during the same read.
 */
#include "Commands.hpp"
#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "host/core/Clock.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <boost/json.hpp>
#include <functional>
#include <iostream>
#include <map>

namespace hostapp {

namespace {

namespace json = boost::json;
using host::PrintableText;

// Exit statuses and first words as monitoring plugins give them.
enum TSeverity { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };
// Indexed by TSeverity, so the order must match the enum's values 0 to 3.
constexpr const char* SeverityNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// How late the heartbeat may be beyond twice the interval before the service counts as hanging: an
// operation under way (a large upload, the directory) does not beat.
constexpr std::chrono::seconds HeartbeatMargin{10};
// Operations failed in a row after which the service is not working, whatever it says about itself.
constexpr int FailuresInRowCritical = 3;

// A missing or empty entry prints as "-". Any other value passes through PrintableText before it
// reaches the terminal.
std::string Value(const std::map<std::string, std::string>& state, const std::string& name) {
    const auto found = state.find(name);
    return found == state.end() || found->second.empty() ? std::string("-") : PrintableText(found->second);
}

// Returns the first attachment's bytes as text, or empty text when the item has no attachment.
std::string ItemText(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TBytes& content = item.Attachements.Item(i).GetData().Bytes();
        return std::string(content.begin(), content.end());
    }
    return {};
}

// The first attachment that matches, as users name it.
std::string FirstAttachment(const host::TCommItemData& item,
                            const std::function<bool(const host::TAttachement&)>& matches) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        if (matches(item.Attachements.Item(i))) {
            return AttachmentLabel(item, i);
        }
    }
    // Reached only when no attachment matches, and the message still reads as a sentence.
    return "an attachment";
}

bool IsInDoubt(const host::TAttachement& attachment) {
    return attachment.SendState == host::cisInDoubt;
}

bool IsSentWithoutReference(const host::TAttachement& attachment) {
    return attachment.SendState == host::cisDone && attachment.ExternalIdentifier.empty();
}

// The Box can report a failure only of what it can be asked about. Earlier versions marked an attachment sent
// without a reference failed without asking: such an item's delivery is unknown, not failed.
bool FailureReportedByTheBox(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        // Only an attachment with an ExternalIdentifier counts, as only that one can have been
        // asked about.
        if (attachment.DeliveryState == host::cisFailed && !attachment.ExternalIdentifier.empty()) {
            return true;
        }
    }
    return false;
}

// What a person must do about an outgoing item that did not go out, whose delivery failed, or whose delivery
// nobody can ask for. Only a delivery the Box reported failed asks for the invoice anew: an attachment in
// doubt or of unknown delivery may be at the Box, and sending it again may bill the insurer twice.
std::string OutgoingAction(std::int64_t id, const host::TCommItemData& item) {
    const std::string settle = "'medidata-host items settle " + std::to_string(id);
    // The checks run in a fixed order: first an attachment in doubt on an item not yet done, then
    // a send that was given up, then a failure the Box reported. Whatever remains is reported as
    // delivery unknown.
    if (item.SendState != host::cisDone && HasAttachmentInDoubt(item)) {
        return "in doubt: look in the MediData Box whether " + FirstAttachment(item, IsInDoubt) +
               " arrived (it went out, and no answer said whether the Box took it), then " + settle +
               " --arrived' or " + settle + " --not-arrived' (it is then sent again)";
    }
    if (item.SendState == host::cisFailed) {
        return "not sent (given up): correct it, then 'medidata-host send --item " + std::to_string(id) + "'";
    }
    if (item.DeliveryState == host::cisFailed && FailureReportedByTheBox(item)) {
        return "delivery failed: see the MediData Box's reason, correct the invoice and send it anew";
    }
    // Also reached for an item whose DeliveryState is failed when none of its failed attachments
    // carries a reference.
    return "delivery unknown: the MediData Box took " + FirstAttachment(item, IsSentWithoutReference) +
           " without a reference to ask about it by; do not send it again. Look in the Box what became of "
           "it: " +
           settle + " --arrived --reference REF' lets 'poll' follow it, 'medidata-host items done " +
           std::to_string(id) + "' ends this notice";
}

struct TActionLine {
    std::int64_t Id;
    std::string Text;
};

std::vector<TActionLine> ItemsNeedingAction(host::TItemStore& store) {
    std::vector<TActionLine> lines;
    // Outgoing items come from the store's own selection. Incoming ones are listed only when the
    // response decision read from their first attachment is rejected or pending.
    for (const std::int64_t id : store.OutgoingIdsNeedingAction()) {
        lines.push_back({id, OutgoingAction(id, *store.Load(id).Item)});
    }
    for (const std::int64_t id : store.UnhandledIds(host::TItemDirection::Incoming)) {
        const host::TStoredItem stored = store.Load(id);
        const std::string decision = ResponseDecision(ItemText(*stored.Item));
        // Any other decision needs no person and is left out.
        if (decision == "rejected" || decision == "pending") {
            lines.push_back(
                {id, decision + ": " + stored.Item->Subject + " from " + stored.Item->SenderAddress});
        }
    }
    return lines;
}

std::string DirectorySummary(THostSession& session) {
    try {
        const auto* summary = session.DataModule().FindPublishedAction("ParticipantDirectorySummary");
        // A missing action and an empty answer both read as "not loaded yet".
        const std::string text = summary ? (*summary)() : std::string();
        if (text.empty()) {
            return "not loaded yet";
        }
        // The answer is JSON with a numeric participants field and a string loaded field. A parse
        // error or a missing or mistyped field becomes "unknown (...)" instead of failing the
        // report.
        const json::object fields = json::parse(text).as_object();
        return std::to_string(fields.at("participants").to_number<std::int64_t>()) +
               " participants, loaded " + std::string(fields.at("loaded").as_string());
    } catch (const std::exception& error) {
        return std::string("unknown (") + error.what() + ")";
    }
}

// Everything `status` tells, read before anything is printed: a database that fails half-way gives UNKNOWN,
// not half a report.
struct TStatusReport {
    bool Running = false;
    std::map<std::string, std::string> State;
    std::vector<host::TQueuedItem> Queue;
    std::vector<TActionLine> Actions;
    std::vector<host::TOutboxRefusal> Refusals;
    std::string Directory;
    std::size_t Acknowledged = 0;
};

TStatusReport ReadReport(THostSession& session, const THostOptions& options, bool acknowledge) {
    const auto database = session.Host().GetDatabase();
    TStatusReport report;
    report.Running = host::ServiceIsRunning(*database, options.DatabasePath);
    report.State = host::TServiceState(database).All();
    report.Queue = host::TSendQueue(database).All();
    host::TItemStore store(database);
    report.Actions = ItemsNeedingAction(store);
    host::TOutboxRefusals refusals(database);
    report.Refusals = refusals.Unacknowledged();
    // Acknowledges up to the Id of the last refusal listed. The acknowledged refusals are then
    // counted rather than listed, and they no longer raise a warning.
    if (acknowledge && !report.Refusals.empty()) {
        refusals.AcknowledgeUpTo(report.Refusals.back().Id);
        report.Acknowledged = report.Refusals.size();
        report.Refusals.clear();
    }
    // Read last, inside its own try, so a directory failure shows up as text and does not turn the
    // report UNKNOWN.
    report.Directory = DirectorySummary(session);
    return report;
}

// When the service was last heard of, and whether that is longer ago than it may be.
std::optional<std::string> Silence(const TStatusReport& report) {
    const auto heartbeat = report.State.find("heartbeat");
    const auto interval = report.State.find("interval_ms");
    // Without a heartbeat or an interval in the state there is nothing to measure, and no silence
    // is reported.
    if (heartbeat == report.State.end() || interval == report.State.end()) {
        return std::nullopt;
    }
    try {
        // The allowed silence is twice the interval plus the margin; with interval_ms 300000 that
        // is 610 s.
        const auto allowed = 2 * std::chrono::milliseconds(std::stoll(interval->second)) + HeartbeatMargin;
        if (host::Now() - host::ISO8601ToDate(heartbeat->second) <= allowed) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // An unreadable heartbeat is no sign of life either.
    }
    // Reached when the heartbeat is older than allowed, or when either value cannot be parsed.
    return "the service has not been heard of since " + PrintableText(heartbeat->second) +
           " (it hangs, or was stopped)";
}

int FailuresInRow(const TStatusReport& report) {
    const auto found = report.State.find("failures_in_row");
    try {
        // A missing or unreadable count reads as zero, never as a problem.
        return found == report.State.end() ? 0 : std::stoi(found->second);
    } catch (const std::exception&) {
        return 0;
    }
}

// The worst that holds, with every reason of that severity.
std::pair<TSeverity, std::string> Verdict(const TStatusReport& report) {
    std::vector<std::string> critical;
    // The heartbeat, outbox and failure checks apply only to a running service, so when none runs
    // its absence is the only critical reason.
    if (!report.Running) {
        critical.push_back("no service is running");
    } else {
        if (const auto silence = Silence(report)) {
            critical.push_back(*silence);
        }
        if (const auto problem = report.State.find("outbox_problem");
            problem != report.State.end() && !problem->second.empty()) {
            critical.push_back(PrintableText(problem->second));
        }
        // Three or more failures in a row, as stored in the state, are critical.
        if (const int failures = FailuresInRow(report); failures >= FailuresInRowCritical) {
            critical.push_back("the last " + std::to_string(failures) + " operations failed");
        }
    }
    const auto joined = [](const std::vector<std::string>& reasons) {
        std::string text;
        for (const std::string& reason : reasons) {
            text += (text.empty() ? "" : "; ") + reason;
        }
        return text;
    };
    // Critical reasons hide the warnings, so only the reasons of the worst severity are returned.
    if (!critical.empty()) {
        return {Critical, joined(critical)};
    }
    std::vector<std::string> warnings;
    // With 2 actions and 1 refusal the summary reads "2 items need action; 1 outbox files were
    // refused".
    if (!report.Actions.empty()) {
        warnings.push_back(std::to_string(report.Actions.size()) + " items need action");
    }
    if (!report.Refusals.empty()) {
        warnings.push_back(std::to_string(report.Refusals.size()) + " outbox files were refused");
    }
    if (!warnings.empty()) {
        return {Warning, joined(warnings)};
    }
    return {Ok, "the service is running and nothing needs action"};
}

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
    // The outbox line appears only when the state names an outbox, and an empty outbox_problem
    // reads as usable.
    if (const auto outbox = state.find("outbox"); outbox != state.end() && !outbox->second.empty()) {
        const auto problem = state.find("outbox_problem");
        std::cout << "outbox: " << PrintableText(outbox->second) << ": "
                  << (problem == state.end() || problem->second.empty() ? std::string("usable")
                                                                        : PrintableText(problem->second))
                  << '\n';
    }
}

void PrintWork(const TStatusReport& report) {
    std::cout << "queue: " << report.Queue.size() << (report.Queue.size() == 1 ? " item" : " items") << '\n';
    for (const host::TQueuedItem& item : report.Queue) {
        std::cout << "  item " << item.ItemId << ": queued " << host::FormatLocalDateTime(item.QueuedAt);
        // Retry details appear only for items that have failed at least once.
        if (item.Attempts > 0) {
            std::cout << ", " << item.Attempts << " failed tries, next "
                      << host::FormatLocalDateTime(item.NextAttempt) << ": " << PrintableText(item.LastError);
        }
        std::cout << '\n';
    }
    std::cout << "needs action: "
              << (report.Actions.empty() ? "nothing" : std::to_string(report.Actions.size()) + " items")
              << '\n';
    for (const TActionLine& action : report.Actions) {
        std::cout << "  item " << action.Id << ": " << PrintableText(action.Text) << '\n';
    }
    // Refusals acknowledged by --ack in this run were cleared from the list, so they appear only
    // in the count on the last line.
    if (!report.Refusals.empty()) {
        std::cout << "refused outbox files: " << report.Refusals.size()
                  << " since the last acknowledgement ('medidata-host status --ack' acknowledges them)\n";
        for (const host::TOutboxRefusal& refusal : report.Refusals) {
            std::cout << "  " << host::FormatLocalDateTime(refusal.RefusedAt) << ' '
                      << PrintableText(refusal.FileName) << ": " << PrintableText(refusal.Reason) << '\n';
        }
    }
    std::cout << "directory: " << PrintableText(report.Directory) << std::endl;
    if (report.Acknowledged > 0) {
        std::cout << "acknowledged: " << report.Acknowledged << " refused outbox files" << std::endl;
    }
}

void ShowStatus(const THostOptions& options, bool acknowledge) {
    TStatusReport report;
    try {
        // The session and every read sit inside this try. Any exception prints UNKNOWN, with the
        // database path redacted from the message, and exits with status 3.
        THostSession session(options, host::db::TOpenMode::ExistingOnly);
        report = ReadReport(session, options, acknowledge);
    } catch (const std::exception& error) {
        std::cout << SeverityNames[Unknown] << ": the host database cannot be read: "
                  << PrintableText(host::db::RedactedIn(error.what(), options.DatabasePath)) << std::endl;
        throw TExitStatus{Unknown};
    }
    const auto [severity, summary] = Verdict(report);
    std::cout << SeverityNames[severity] << ": " << summary << '\n';
    PrintService(report);
    PrintWork(report);
    // Every severity leaves through TExitStatus, OK included.
    throw TExitStatus{severity};
}

} // namespace

void AddStatusCommand(CLI::App& app, const THostOptions& options) {
    // The flag lives in a shared_ptr so that the value CLI11 sets survives until the callback
    // reads it.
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
