#pragma once

#include "BoxNotifications.hpp"
#include "Finding.hpp"
#include "HostSession.hpp"
#include "host/core/Clock.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostapp {

// Exit statuses and first words as monitoring plugins give them.
enum TSeverity { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };
inline constexpr const char* SeverityNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// An item a person must look at, and what to do about it.
struct TActionLine {
    std::int64_t Id;
    TFinding What;
    // What, as `status` prints it.
    std::string Text;
};

// Everything `status` and the web console's overview tell, read before anything is shown: a database that
// fails half-way gives UNKNOWN, not half a report.
struct TStatusReport {
    bool Running = false;
    std::map<std::string, std::string> State;
    std::vector<host::TQueuedItem> Queue;
    std::vector<TActionLine> Actions;
    std::vector<host::TOutboxRefusal> Refusals;
    // Notifications of the MediData Box that ask the practice for something, not yet acknowledged.
    std::vector<TBoxNotification> Notifications;
    std::string Directory;
    // What `status --ack` acknowledged: refused outbox files and notifications.
    std::size_t Acknowledged = 0;
    std::size_t AcknowledgedNotifications = 0;
    // The item whose upload is under way, while the service that sends it lives: it is sending, not in doubt.
    std::optional<std::int64_t> Sending;
    // Outbox files that have lain there longer than the service needs to take one, and were not taken.
    std::vector<std::string> WaitingFiles;
    // What the practice has not configured yet that sending needs ("gap mode", "gap address", ...).
    std::vector<TFinding> ConfigurationGaps;
    // When the stored client certificate stops being valid, where the module was asked and could tell.
    std::optional<host::TDateTime> CertificateNotAfter;
    host::TDateTime ReadAt{};
};

// What only the module can tell: the participant directory's date and size, and the client certificate's end
// (its password is the module's secret). Not every reader may load the module.
enum class TModuleLook { Skip, Ask };

TStatusReport ReadReport(THostSession& session, const THostOptions& options, bool acknowledge,
                         TModuleLook moduleLook);

// The participant directory as the module keeps it, or why it cannot be told.
std::string DirectorySummary(THostSession& session);

// The worst that holds, with every reason of that severity.
struct TVerdict {
    TSeverity Severity = Unknown;
    std::vector<TFinding> Reasons;
};
TVerdict Judge(const TStatusReport& report);
// The same with its reasons as `status` words them.
std::pair<TSeverity, std::string> Verdict(const TStatusReport& report);

// The verdict on one host database, and the report it was judged by unless the database could not be read
// (UNKNOWN).
struct TStatusOutcome {
    TSeverity Severity = Unknown;
    std::string Summary;
    std::optional<TStatusReport> Report;
};

// Reads and judges the host database of `options` without creating anything or acknowledging anything. The
// directory is left untold: telling it loads the module, which a look over many practices need not pay.
TStatusOutcome ReadStatus(const THostOptions& options);

} // namespace hostapp
