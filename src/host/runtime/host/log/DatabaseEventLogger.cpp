/*
 * Appends event lines to the host database's host_event_log table and reads them back. Log and
 * LogOnce both stamp a line with the local time and the calling thread's id, and store the two
 * flags as 0 or 1. LogOnce also stores a key and lets the table's conflict handling decide whether
 * the line is new. ReadEventLog and ReadLatestEvents share one column list and one row converter,
 * so a column added to EventLogColumns must be read at the same position in EventLogLines.
 */
#include "host/log/DatabaseEventLogger.hpp"

#include "host/core/Clock.hpp"
#include "host/platform/Platform.hpp"

namespace host {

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
    // RETURNING id yields a row only when the insert took place. A conflict, such as the key being
    // stored already, yields no row, so an empty result returns false.
    return !FDatabase
                ->Query(
                    "INSERT INTO host_event_log (logged_at, kind, text, flag, flag2, thread_id, once_key) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
                    {FormatLocalDateTime(Now()), std::int64_t{kind}, text, std::int64_t{flag ? 1 : 0},
                     std::int64_t{secondFlag ? 1 : 0}, static_cast<std::int64_t>(platform::CurrentThreadId()),
                     key})
                .empty();
}

namespace {

// Maps each row by position, in the order of EventLogColumns: id, logged_at, kind, text, flag,
// flag2, thread_id. Any nonzero flag value reads as true.
std::vector<TEventLogLine> EventLogLines(const db::TDbRows& rows) {
    std::vector<TEventLogLine> lines;
    for (const auto& row : rows) {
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

// Ends with a space so that a WHERE or ORDER BY clause can be appended directly.
constexpr const char* EventLogColumns =
    "SELECT id, logged_at, kind, text, flag, flag2, thread_id FROM host_event_log ";

} // namespace

std::vector<TEventLogLine> ReadEventLog(db::TDatabase& database, std::int64_t afterId) {
    // The comparison is strict, so the line with id afterId is left out. A caller that passes the
    // last id it read gets only newer lines.
    return EventLogLines(
        database.Query(std::string(EventLogColumns) + "WHERE id > ? ORDER BY id", {afterId}));
}

std::vector<TEventLogLine> ReadLatestEvents(db::TDatabase& database, std::int64_t count) {
    // DESC with LIMIT lets the database pick the newest count lines itself. The result keeps that
    // order, newest first.
    return EventLogLines(database.Query(std::string(EventLogColumns) + "ORDER BY id DESC LIMIT ?", {count}));
}

} // namespace host
