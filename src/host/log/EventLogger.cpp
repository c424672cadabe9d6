/*
 * Implements sinks behind ITesselEventLogger: one that prints timestamped lines to a stream, one
 * that inserts rows into host_event_log, and a tee that forwards to several sinks. ReadEventLog
 * reads that table back in id order. LogOnce is the de-duplicating call: the base version always
 * logs and reports success, and the database version lets the insert's conflict handling decide.
 * The tee asks only its first sink whether a line is new before passing it on to the rest.
 */
#include "host/log/EventLogger.hpp"

#include "host/core/Clock.hpp"
#include "host/platform/Platform.hpp"

#include <ostream>

namespace host {

ITesselEventLogger::~ITesselEventLogger() = default;

// Default for sinks that cannot recognise repeats: the key is ignored and every call counts as the
// first.
bool ITesselEventLogger::LogOnce(const std::string&, const std::string& text, int kind, bool flag,
                                 bool secondFlag) {
    Log(text, kind, flag, secondFlag);
    return true;
}

// Unknown kinds map to "other" instead of failing, so any int can be printed.
const char* EventKindName(int kind) {
    switch (kind) {
    case elkInformation:
        return "info";
    case elkError:
        return "error";
    case elkWarning:
        return "warning";
    default:
        return "other";
    }
}

TConsoleEventLogger::TConsoleEventLogger(std::ostream& output) : FOutput(output) {}
TConsoleEventLogger::~TConsoleEventLogger() = default;

void TConsoleEventLogger::Log(const std::string& text, int kind, bool flag, bool) {
    // Held for the whole line so that lines from concurrent threads do not interleave; std::endl
    // also flushes each line.
    std::lock_guard guard(FLock);
    // Example: kind elkError with flag set prints "<time> error ! text"; the second flag is never
    // printed.
    FOutput << FormatLocalDateTime(Now()) << ' ' << EventKindName(kind) << (flag ? " !" : "") << ' ' << text
            << std::endl;
}

TDatabaseEventLogger::TDatabaseEventLogger(std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)) {}
TDatabaseEventLogger::~TDatabaseEventLogger() = default;

void TDatabaseEventLogger::Log(const std::string& text, int kind, bool flag, bool secondFlag) {
    FDatabase->Execute("INSERT INTO host_event_log (logged_at, kind, text, flag, flag2, thread_id) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       {FormatLocalDateTime(Now()), std::int64_t{kind}, text, std::int64_t{flag ? 1 : 0},
                        std::int64_t{secondFlag ? 1 : 0},
                        static_cast<std::int64_t>(platform::CurrentThreadId())});
}

// The unique key decides, not a look-up first: two processes logging the same line at once store it once.
bool TDatabaseEventLogger::LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                                   bool secondFlag) {
    // RETURNING id yields a row only when the insert happened. An empty result means ON CONFLICT
    // skipped the row, so this call reports false.
    return !FDatabase
                ->Query(
                    "INSERT INTO host_event_log (logged_at, kind, text, flag, flag2, thread_id, once_key) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
                    {FormatLocalDateTime(Now()), std::int64_t{kind}, text, std::int64_t{flag ? 1 : 0},
                     std::int64_t{secondFlag ? 1 : 0}, static_cast<std::int64_t>(platform::CurrentThreadId()),
                     key})
                .empty();
}

TTeeEventLogger::TTeeEventLogger(std::vector<std::shared_ptr<ITesselEventLogger>> sinks)
    : FSinks(std::move(sinks)) {}
TTeeEventLogger::~TTeeEventLogger() = default;

void TTeeEventLogger::Log(const std::string& text, int kind, bool flag, bool secondFlag) {
    for (const auto& sink : FSinks) {
        sink->Log(text, kind, flag, secondFlag);
    }
}

bool TTeeEventLogger::LogOnce(const std::string& key, const std::string& text, int kind, bool flag,
                              bool secondFlag) {
    // The first sink decides: when it reports a repeat, no sink logs at all, and with no sinks
    // nothing counts as new.
    if (FSinks.empty() || !FSinks.front()->LogOnce(key, text, kind, flag, secondFlag)) {
        return false;
    }
    // The other sinks get a plain Log, so their own LogOnce is never consulted.
    for (std::size_t i = 1; i < FSinks.size(); ++i) {
        FSinks[i]->Log(text, kind, flag, secondFlag);
    }
    return true;
}

// Columns are read by position, so the SELECT list must keep the order of the indexes below;
// once_key is not read back.
std::vector<TEventLogLine> ReadEventLog(db::TDatabase& database) {
    std::vector<TEventLogLine> lines;
    for (const auto& row : database.Query(
             "SELECT id, logged_at, kind, text, flag, flag2, thread_id FROM host_event_log ORDER BY id")) {
        TEventLogLine line;
        line.Id = db::AsInt64(row.at(0));
        line.LoggedAt = db::AsText(row.at(1));
        line.Kind = static_cast<int>(db::AsInt64(row.at(2)));
        line.Text = db::AsText(row.at(3));
        line.Flag = db::AsInt64(row.at(4)) != 0;
        line.SecondFlag = db::AsInt64(row.at(5)) != 0;
        line.ThreadId = static_cast<std::uint64_t>(db::AsInt64(row.at(6)));
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace host
