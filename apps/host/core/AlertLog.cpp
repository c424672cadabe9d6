/*
 * Stores alert events in host_alerts and decides what to mail and when. Record inserts each key
 * once and decides, at insert time, whether the event gets its own mail or joins its day's digest.
 * Due and NextDue select what can be mailed. A sender calls MarkSending before mailing and
 * MarkMailed or Postpone after; GiveUpInterrupted closes rows a dead sender left marked as
 * sending. A row in host_alert_marks keeps the highest incoming item id already checked for
 * alerts.
 */
#include "AlertLog.hpp"

#include "host/service/SendQueue.hpp"

#include <boost/json.hpp>
#include <ctime>

namespace hostapp {

namespace {

namespace json = boost::json;
namespace db = host::db;

// The name of the single row in host_alert_marks that holds the incoming mark.
constexpr const char* IncomingMarkName = "incoming_item";
// The column order must match the indexes 0 to 6 that AlertOf reads.
constexpr const char* Columns = "event_key, kind, parameters, recorded_at, digest_day, attempts, last_error";

std::string ParametersText(const TAlertParameters& parameters) {
    json::object object;
    for (const auto& [name, value] : parameters) {
        // std::map yields its keys in sorted order, so the same parameters always serialize to the
        // same text.
        object[name] = value;
    }
    return json::serialize(object);
}

TAlertParameters ParametersOf(const std::string& text) {
    TAlertParameters parameters;
    // json::parse throws on bad text, and as_object and as_string throw when the text is not an
    // object of strings; the error reaches whoever reads the log.
    const json::value parsed = json::parse(text);
    for (const auto& [name, value] : parsed.as_object()) {
        parameters[std::string(name)] = std::string(value.as_string());
    }
    return parameters;
}

TLoggedAlert AlertOf(const db::TDbRow& row) {
    TLoggedAlert alert;
    alert.Event.Key = db::AsText(row.at(0));
    // An unknown stored kind is read as ServiceTrouble.
    alert.Event.Kind = AlertKindNamed(db::AsText(row.at(1))).value_or(TAlertKind::ServiceTrouble);
    alert.Event.Parameters = ParametersOf(db::AsText(row.at(2)));
    alert.Event.RecordedAt = host::FromStoredTime(db::AsInt64(row.at(3)));
    alert.DigestDay = db::AsText(row.at(4));
    alert.Attempts = static_cast<int>(db::AsInt64(row.at(5)));
    alert.LastError = db::AsText(row.at(6));
    return alert;
}

// "?, ?, ?" for one placeholder per key.
std::string Placeholders(std::size_t count) {
    // For a count of 3 this gives "?, ?, ?".
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ", ?";
    }
    return text;
}

std::vector<db::TDbValue> Values(const std::vector<std::string>& keys) {
    return {keys.begin(), keys.end()};
}

} // namespace

std::string LocalDay(host::TDateTime moment) {
    // localtime_r turns the system_clock seconds into a calendar date in the process's local time
    // zone.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(moment));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    // "YYYY-MM-DD" is 10 characters plus the NUL, which fits in 16.
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TAlertLog::TAlertLog(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}

bool TAlertLog::Record(const TAlertEvent& event) {
    bool recorded = false;
    FDatabase->InTransaction([&] {
        // The day comes from the event's own RecordedAt, not from the time the row is written.
        const std::string day = LocalDay(event.RecordedAt);
        // Counts every row of that day, whether already mailed or in a digest; it runs in the same
        // transaction as the insert.
        const std::int64_t sameDay = db::AsInt64(
            FDatabase->Query("SELECT COUNT(*) FROM host_alerts WHERE day = ?", {day}).at(0).at(0));
        // With OwnMailsPerDay at 5, a day's first five events (counts 0 to 4) get their own mail,
        // with an empty digest_day; the sixth and later ones get digest_day set to the day.
        const std::string digestDay = sameDay < OwnMailsPerDay ? std::string() : day;
        // RETURNING yields a row only when the insert happened, so a duplicate key gives an empty
        // result and false. next_attempt starts at the recorded time, so an event of its own is
        // due at once.
        recorded =
            !FDatabase
                 ->Query("INSERT INTO host_alerts (event_key, kind, parameters, recorded_at, day, "
                         "digest_day, sending, attempts, next_attempt, last_error, mailed_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, '', 0) ON CONFLICT (event_key) DO NOTHING "
                         "RETURNING event_key",
                         {event.Key, std::string(AlertKindName(event.Kind)), ParametersText(event.Parameters),
                          host::ToStoredTime(event.RecordedAt), day, digestDay,
                          host::ToStoredTime(event.RecordedAt)})
                 .empty();
    });
    return recorded;
}

bool TAlertLog::Contains(const std::string& key) const {
    return !FDatabase->Query("SELECT 1 FROM host_alerts WHERE event_key = ?", {key}).empty();
}

std::vector<TLoggedAlert> TAlertLog::Select(const std::string& condition,
                                            const std::vector<db::TDbValue>& values) const {
    std::vector<TLoggedAlert> alerts;
    for (const db::TDbRow& row :
         FDatabase->Query(std::string("SELECT ") + Columns + " FROM host_alerts WHERE mailed_at = 0 AND " +
                              condition + " ORDER BY recorded_at, event_key",
                          values)) {
        alerts.push_back(AlertOf(row));
    }
    return alerts;
}

std::vector<TLoggedAlert> TAlertLog::Due(host::TDateTime now) const {
    const std::int64_t at = host::ToStoredTime(now);
    // Events of their own come before digests, and only the oldest due one is returned, which
    // makes one e-mail per call.
    std::vector<TLoggedAlert> own = Select("digest_day = '' AND next_attempt <= ?", {at});
    if (!own.empty()) {
        own.resize(1);
        return own;
    }
    // Text comparison works on YYYY-MM-DD, so only days before today's local date qualify, and the
    // current day's digest waits.
    const std::vector<TLoggedAlert> digests = Select("digest_day <> '' AND digest_day < ?", {LocalDay(now)});
    if (digests.empty()) {
        return {};
    }
    // The oldest day's digest, once its retry is due: its events share their attempts.
    std::vector<TLoggedAlert> day;
    // Rows are ordered by recorded time, and a digest_day equals the local day of its event's
    // recorded time, so the first row belongs to the oldest day.
    for (const TLoggedAlert& alert : digests) {
        if (alert.DigestDay == digests.front().DigestDay) {
            day.push_back(alert);
        }
    }
    // Postpone gives all of a digest's events the same next_attempt, so their maximum is the day's
    // retry time; before any retry it is the latest recorded time, already past.
    const auto next =
        FDatabase->Query("SELECT MAX(next_attempt) FROM host_alerts WHERE mailed_at = 0 AND digest_day = ?",
                         {day.front().DigestDay});
    // If the oldest day is not due yet, nothing is returned, even when a later day's digest would
    // be; later days wait behind it.
    return db::AsInt64(next.at(0).at(0)) <= at ? day : std::vector<TLoggedAlert>{};
}

std::optional<host::TDateTime> TAlertLog::NextDue() const {
    const db::TDbRows own =
        FDatabase->Query("SELECT MIN(next_attempt) FROM host_alerts WHERE mailed_at = 0 AND digest_day = ''");
    const db::TDbRows digest = FDatabase->Query("SELECT MIN(digest_day), MAX(next_attempt) FROM host_alerts "
                                                "WHERE mailed_at = 0 AND digest_day <> ''");
    std::optional<host::TDateTime> next;
    if (!db::IsNull(own.at(0).at(0))) {
        next = host::FromStoredTime(db::AsInt64(own.at(0).at(0)));
    }
    if (!db::IsNull(digest.at(0).at(0))) {
        // A day's digest is due at the next midnight after the day, or at its retry, whichever is later.
        const host::TDateTime dayOver =
            host::DateOf(host::ISO8601ToDate(db::AsText(digest.at(0).at(0))) + std::chrono::hours(36));
        const host::TDateTime due = std::max(dayOver, host::FromStoredTime(db::AsInt64(digest.at(0).at(1))));
        // The earlier of the next own mail and the digest time wins.
        next = next ? std::min(*next, due) : due;
    }
    return next;
}

void TAlertLog::MarkSending(const std::vector<std::string>& keys) {
    // sending = 1 is what GiveUpInterrupted looks for after a crash.
    FDatabase->Execute("UPDATE host_alerts SET sending = 1 WHERE event_key IN (" + Placeholders(keys.size()) +
                           ")",
                       Values(keys));
}

void TAlertLog::MarkMailed(const std::vector<std::string>& keys, host::TDateTime at) {
    // The time is bound first because its placeholder comes before the IN list.
    std::vector<db::TDbValue> values{host::ToStoredTime(at)};
    for (const std::string& key : keys) {
        values.emplace_back(key);
    }
    FDatabase->Execute("UPDATE host_alerts SET sending = 0, mailed_at = ? WHERE event_key IN (" +
                           Placeholders(keys.size()) + ")",
                       values);
}

void TAlertLog::Postpone(const std::vector<std::string>& keys, host::TDateTime next,
                         const std::string& error) {
    std::vector<db::TDbValue> values{host::ToStoredTime(next), error};
    for (const std::string& key : keys) {
        values.emplace_back(key);
    }
    // All events of one digest are postponed together, which keeps their next_attempt equal for
    // Due's MAX.
    FDatabase->Execute("UPDATE host_alerts SET sending = 0, attempts = attempts + 1, next_attempt = ?, "
                       "last_error = ? WHERE event_key IN (" +
                           Placeholders(keys.size()) + ")",
                       values);
}

std::vector<std::string> TAlertLog::GiveUpInterrupted(host::TDateTime now) {
    std::vector<std::string> keys;
    // Selecting and marking run in one transaction, so no row can change its state between the
    // two.
    FDatabase->InTransaction([&] {
        for (const db::TDbRow& row : FDatabase->Query(
                 "SELECT event_key FROM host_alerts WHERE sending = 1 AND mailed_at = 0 ORDER BY "
                 "recorded_at")) {
            keys.push_back(db::AsText(row.at(0)));
        }
        if (!keys.empty()) {
            // They are marked mailed rather than retried, because the mail may already have gone;
            // this keeps it to at most one e-mail per event.
            MarkMailed(keys, now);
        }
    });
    return keys;
}

std::optional<std::int64_t> TAlertLog::IncomingMark() const {
    // There is no row until SetIncomingMark is first called.
    const db::TDbRows rows = FDatabase->Query("SELECT value FROM host_alert_marks WHERE name = ?",
                                              {std::string(IncomingMarkName)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return db::AsInt64(rows.front().at(0));
}

void TAlertLog::SetIncomingMark(std::int64_t id) {
    // The upsert keeps exactly one row per name and overwrites its value.
    FDatabase->Execute(
        "INSERT INTO host_alert_marks (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET "
        "value = excluded.value",
        {std::string(IncomingMarkName), id});
}

} // namespace hostapp
