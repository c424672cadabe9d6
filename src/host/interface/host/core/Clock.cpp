/*
 * Supplies the host's wall and monotonic clocks, local calendar helpers and a strict ISO 8601
 * reader and writer. Both clocks yield to one process-wide atomic override, which tests set
 * directly or through TScopedClockOverride. ISO8601ToDate hands the text to ReadIso, which moves a
 * cursor through it with ReadNumber and Expect, then ReadFraction and ReadZone, filling a
 * TIsoParts. The parts become a UTC instant when a zone was given, and otherwise go through mktime
 * as local time.
 */
#include "host/core/Clock.hpp"

#include "host/core/Exception.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace host {

namespace {

// Microseconds since the epoch; INT64_MIN marks "no override".
constexpr std::int64_t NoOverride = INT64_MIN;
// Atomic so that any thread may read or replace it; MonotonicNow reads the same count.
std::atomic<std::int64_t> GClockOverride{NoOverride};

std::tm LocalTimeOf(TDateTime moment) {
    // Floor, so that moments before the epoch still land on the second that starts them.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const std::time_t time = seconds.time_since_epoch().count();
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

// Reads exactly `digits` decimal digits at `at`; false when they are not there.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t digits, int& value) {
    // Checked before reading, so a short text fails without running past its end; the cursor moves
    // only on success.
    if (at + digits > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    at += digits;
    return true;
}

// Consumes the character only on a match, so optional separators can be tried without moving the
// cursor.
bool Expect(std::string_view text, std::size_t& at, char wanted) {
    if (at < text.size() && text[at] == wanted) {
        ++at;
        return true;
    }
    return false;
}

// Time fields stay at zero for a date-only text; OffsetMinutes counts east of UTC and counts only
// when HasZone is set.
struct TIsoParts {
    std::chrono::year_month_day Date;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    std::chrono::microseconds Fraction{0};
    bool HasZone = false;
    int OffsetMinutes = 0;
};

bool ReadFraction(std::string_view text, std::size_t& at, std::chrono::microseconds& fraction) {
    std::int64_t micros = 0;
    // The first digit is worth 100000 µs and each next one a tenth as much: ".25" gives 200000 +
    // 50000 = 250000 µs. From the seventh digit on the scale is 0, so those digits are read but
    // add nothing.
    std::int64_t scale = 100000;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        micros += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
    }
    fraction = std::chrono::microseconds(micros);
    // False when no digit follows the separator.
    return at > start;
}

bool ReadZone(std::string_view text, std::size_t& at, TIsoParts& parts) {
    // Text that ends here has no zone, so it is read as local time.
    if (at == text.size()) {
        return true;
    }
    parts.HasZone = true;
    if (Expect(text, at, 'Z')) {
        return true;
    }
    // The sign is taken before Expect moves past it.
    const bool negative = text[at] == '-';
    int hours = 0;
    int minutes = 0;
    if (!(Expect(text, at, '+') || Expect(text, at, '-')) || !ReadNumber(text, at, 2, hours)) {
        return false;
    }
    // The colon is optional, so both "+01:00" and "-0500" are accepted.
    Expect(text, at, ':');
    if (!ReadNumber(text, at, 2, minutes) || hours > 23 || minutes > 59) {
        return false;
    }
    // "-05:00" gives -300, which the caller subtracts to reach UTC.
    parts.OffsetMinutes = (negative ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

bool ReadIso(std::string_view text, TIsoParts& parts) {
    std::size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadNumber(text, at, 4, year) || !Expect(text, at, '-') || !ReadNumber(text, at, 2, month) ||
        !Expect(text, at, '-') || !ReadNumber(text, at, 2, day)) {
        return false;
    }
    parts.Date = std::chrono::year(year) / month / day;
    // Rejects impossible dates such as 2026-02-30.
    if (!parts.Date.ok()) {
        return false;
    }
    if (Expect(text, at, 'T')) {
        if (!ReadNumber(text, at, 2, parts.Hour) || !Expect(text, at, ':') ||
            !ReadNumber(text, at, 2, parts.Minute)) {
            return false;
        }
        // Seconds may be left out, but once their colon is present they must be two digits.
        if (Expect(text, at, ':') && !ReadNumber(text, at, 2, parts.Second)) {
            return false;
        }
        if ((Expect(text, at, '.') || Expect(text, at, ',')) && !ReadFraction(text, at, parts.Fraction)) {
            return false;
        }
        // Second 60 passes for a leap second; adding it to the clock time rolls it into the next
        // minute.
        if (parts.Hour > 23 || parts.Minute > 59 || parts.Second > 60) {
            return false;
        }
    }
    // Requiring the cursor at the end rejects any trailing text.
    return ReadZone(text, at, parts) && at == text.size();
}

} // namespace

TDateTime ISO8601ToDate(const std::string& text) {
    TIsoParts parts;
    if (!ReadIso(text, parts)) {
        throw Exception("\"" + text + "\" is not an ISO 8601 date and time");
    }
    const auto clock = std::chrono::hours(parts.Hour) + std::chrono::minutes(parts.Minute) +
                       std::chrono::seconds(parts.Second) + parts.Fraction;
    if (parts.HasZone) {
        // "16:05+01:00" becomes 15:05 UTC.
        const auto utc =
            std::chrono::sys_days(parts.Date) + clock - std::chrono::minutes(parts.OffsetMinutes);
        return std::chrono::time_point_cast<std::chrono::microseconds>(utc);
    }
    std::tm local{};
    local.tm_year = static_cast<int>(parts.Date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(parts.Date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(parts.Date.day()));
    local.tm_hour = parts.Hour;
    local.tm_min = parts.Minute;
    local.tm_sec = parts.Second;
    // -1 lets mktime decide daylight saving for the given local time.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // A tm holds whole seconds only, so the fraction is added back after mktime.
    return TDateTime(std::chrono::seconds(seconds)) + parts.Fraction;
}

TDateTime Now() {
    const std::int64_t fixed = GClockOverride.load();
    if (fixed != NoOverride) {
        return TDateTime(std::chrono::microseconds(fixed));
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

TMonotonicTime MonotonicNow() {
    const std::int64_t fixed = GClockOverride.load();
    if (fixed != NoOverride) {
        return TMonotonicTime(std::chrono::microseconds(fixed));
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::steady_clock::now());
}

TDateTime DateOf(TDateTime moment) {
    std::tm local = LocalTimeOf(moment);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    return TDateTime(std::chrono::seconds(midnight));
}

TDateTime Today() {
    return DateOf(Now());
}

TDateTime MinDateTime() {
    return TDateTime(std::chrono::sys_days(std::chrono::year(1) / 1 / 1).time_since_epoch());
}

void SetClockOverride(std::optional<TDateTime> moment) {
    GClockOverride.store(moment ? moment->time_since_epoch().count() : NoOverride);
}

TScopedClockOverride::TScopedClockOverride(TDateTime moment) {
    // The exchange reads and replaces the value in one step, so a concurrent change is not lost.
    const std::int64_t previous = GClockOverride.exchange(moment.time_since_epoch().count());
    if (previous != NoOverride) {
        FPrevious = TDateTime(std::chrono::microseconds(previous));
    }
}

TScopedClockOverride::~TScopedClockOverride() {
    // If FPrevious is empty, the system clock comes back into force.
    SetClockOverride(FPrevious);
}

std::string FormatLocalDateTime(TDateTime moment) {
    const std::tm local = LocalTimeOf(moment);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
        moment - std::chrono::floor<std::chrono::seconds>(moment));
    // tm_gmtoff is in seconds east of UTC: -18000 gives -300 minutes, printed as "-05:00".
    const long offsetMinutes = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis.count()), offsetMinutes < 0 ? '-' : '+',
                  std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
    return text;
}

} // namespace host
