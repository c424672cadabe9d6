/*
 * Supplies the host's clock as microseconds since the epoch, local calendar helpers and a local
 * ISO 8601 formatter. Now first reads one process-wide atomic override that tests can set, and
 * only falls back to the system clock when none is set. DateOf and Today derive local midnight
 * through localtime_r and mktime. TScopedClockOverride swaps an override in and restores the one
 * it replaced when it ends, so nested scopes must end in the reverse order of their start.
 */
#include "host/core/Clock.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace host {

namespace {

// Microseconds since the epoch; INT64_MIN marks "no override".
constexpr std::int64_t NoOverride = INT64_MIN;
std::atomic<std::int64_t> GClockOverride{NoOverride};

std::tm LocalTimeOf(TDateTime moment) {
    // Floor rather than truncation, so a moment half a second before the epoch maps to second -1,
    // not 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const std::time_t time = seconds.time_since_epoch().count();
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

} // namespace

TDateTime Now() {
    const std::int64_t fixed = GClockOverride.load();
    if (fixed != NoOverride) {
        return TDateTime(std::chrono::microseconds(fixed));
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

TDateTime DateOf(TDateTime moment) {
    std::tm local = LocalTimeOf(moment);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // -1 lets mktime settle daylight saving for midnight itself, which can differ from that of the
    // original moment.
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
    // The exchange reads and replaces the value in one step, so a concurrent change cannot slip in
    // between.
    const std::int64_t previous = GClockOverride.exchange(moment.time_since_epoch().count());
    if (previous != NoOverride) {
        FPrevious = TDateTime(std::chrono::microseconds(previous));
    }
}

TScopedClockOverride::~TScopedClockOverride() {
    SetClockOverride(FPrevious);
}

std::string FormatLocalDateTime(TDateTime moment) {
    const std::tm local = LocalTimeOf(moment);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
        moment - std::chrono::floor<std::chrono::seconds>(moment));
    // tm_gmtoff is in seconds east of UTC: 3600 gives 60 minutes, printed as "+01:00".
    const long offsetMinutes = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis.count()), offsetMinutes < 0 ? '-' : '+',
                  std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
    return text;
}

} // namespace host
