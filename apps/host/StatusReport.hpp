#pragma once

#include "HostSession.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// Exit statuses and first words as monitoring plugins give them.
enum TSeverity { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };
const char* SeverityName(TSeverity severity);

// An item and what a person must do about it.
struct TActionLine {
    std::int64_t Id;
    std::string Text;
};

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

// The worst that holds of one host database, with every reason of that severity; the report it was judged
// by, unless the database could not be read (UNKNOWN).
struct TStatusOutcome {
    TSeverity Severity = Unknown;
    std::string Summary;
    std::optional<TStatusReport> Report;
};

// Reads and judges the host database of `options` without creating anything; with `acknowledge` the refused
// outbox files read are acknowledged.
TStatusOutcome ReadStatus(const THostOptions& options, bool acknowledge);

} // namespace hostapp
