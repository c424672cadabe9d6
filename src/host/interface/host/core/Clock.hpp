#pragma once

#include "host/core/Api.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace host {

// A point in time. Calendar questions ("which day is it") are answered in local time.
using TDateTime = std::chrono::sys_time<std::chrono::microseconds>;

// The host's one clock. Everything that asks for the current time asks here, so that tests can move it (to
// just before midnight, say) instead of waiting.
HOST_API TDateTime Now();

// A moment on the monotonic clock: it never jumps when the wall clock is set (an NTP step, a virtual machine
// restored), so every wait, timer and rest time is measured on it; wall-clock times are for people and
// records.
using TMonotonicTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::microseconds>;

// The monotonic clock's now. While a test fixes the host clock, it stands still with it (at the same count of
// microseconds), so that a test that moves the host clock moves both.
HOST_API TMonotonicTime MonotonicNow();

// Today's local calendar date, at local midnight.
HOST_API TDateTime Today();

// The local calendar date of a point in time, at local midnight.
HOST_API TDateTime DateOf(TDateTime moment);

// The smallest date value: earlier than any date the host stores.
HOST_API TDateTime MinDateTime();

// Fixes the clock at a point in time (std::nullopt returns to the system clock). Process-wide.
HOST_API void SetClockOverride(std::optional<TDateTime> moment);

// Sets the clock override for one scope; when the scope ends, the override that was in force before it
// returns.
class HOST_API TScopedClockOverride {
public:
    explicit TScopedClockOverride(TDateTime moment);
    ~TScopedClockOverride();
    TScopedClockOverride(const TScopedClockOverride&) = delete;
    TScopedClockOverride& operator=(const TScopedClockOverride&) = delete;

private:
    std::optional<TDateTime> FPrevious;
};

// The point in time an ISO 8601 text names: "2026-12-12", "2026-12-12T16:05", "2026-12-12T16:05:30.250"
// (local time), each optionally followed by "Z" or an offset ("+01:00", "-0500"). Raises host::Exception for
// any other text.
HOST_API TDateTime ISO8601ToDate(const std::string& text);
// ISO 8601 text of a point in local time with offset, e.g. "2026-12-12T16:05:00.000+01:00".
HOST_API std::string FormatLocalDateTime(TDateTime moment);

} // namespace host
