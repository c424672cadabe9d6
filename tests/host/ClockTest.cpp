/*
 * Tests the host clock: a scoped override that fixes Now and Today and restores the outer value
 * when it ends; DateOf as local midnight; formatting with the local offset; and reading ISO 8601
 * text. Local time comes from a POSIX TZ string set by test::TScopedTimeZone for each test or
 * case. Expected values are built in UTC, so each case states how the zone shifts them.
 */
#include "host/core/Clock.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace host {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Central European time with its summer time rules, as a POSIX TZ string.
constexpr const char* Zurich = "CET-1CEST,M3.5.0,M10.5.0/3";
// Newfoundland: negative offset with half hours.
constexpr const char* StJohns = "NST3:30NDT,M3.2.0,M11.1.0";

// Day count plus time of day gives the moment in microseconds since the epoch. A negative time of
// day reaches into the day before: Utc(Dec 12, -1h) is Dec 11 23:00 UTC.
TDateTime Utc(year_month_day date, microseconds timeOfDay = 0us) {
    return TDateTime(sys_days(date).time_since_epoch() + timeOfDay);
}

TEST(Clock, OverrideFixesNowAndTodayForItsScopeOnly) {
    const TDateTime fixed = Utc(2026y / December / 12, 15h + 5min);
    {
        TScopedClockOverride scope(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Today(), DateOf(fixed));
    }
    const auto systemNow = time_point_cast<microseconds>(system_clock::now());
    // Once the scope has ended, Now follows the system clock again, to within a minute.
    EXPECT_LT(abs(Now() - systemNow), 60s);
}

TEST(Clock, NestedOverrideRestoresTheOuterOneWhenItEnds) {
    const TDateTime outer = Utc(2026y / January / 1);
    const TDateTime inner = Utc(2030y / June / 30);
    TScopedClockOverride outerScope(outer);
    {
        TScopedClockOverride innerScope(inner);
        EXPECT_EQ(Now(), inner);
    }
    EXPECT_EQ(Now(), outer);
}

// In the Zurich zone local midnight is 23:00 UTC in winter and 22:00 UTC in summer. On 2026-03-29,
// when summer time starts, and on 2026-10-25, when it ends, midnight itself still has the previous
// offset. The 1969 case checks that moments before the epoch also fall back to the earlier
// midnight.
TEST(Clock, DateOfIsLocalMidnight) {
    test::TScopedTimeZone zone(Zurich);
    const struct {
        const char* Case;
        TDateTime Moment;
        TDateTime Midnight;
    } cases[] = {
        {"winter midnight itself", Utc(2026y / January / 14, 23h), Utc(2026y / January / 14, 23h)},
        {"one microsecond before winter midnight", Utc(2026y / January / 14, 23h) - 1us,
         Utc(2026y / January / 13, 23h)},
        {"last microsecond of a winter day", Utc(2026y / January / 15, 23h) - 1us,
         Utc(2026y / January / 14, 23h)},
        {"summer midnight itself", Utc(2026y / June / 30, 22h), Utc(2026y / June / 30, 22h)},
        {"summer noon", Utc(2026y / July / 1, 10h), Utc(2026y / June / 30, 22h)},
        {"afternoon of the day summer time starts", Utc(2026y / March / 29, 14h),
         Utc(2026y / March / 28, 23h)},
        {"late evening of the day summer time ends", Utc(2026y / October / 25, 22h + 30min),
         Utc(2026y / October / 24, 22h)},
        {"before 1970", Utc(1969y / January / 20, 20h + 17min), Utc(1969y / January / 19, 23h)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Case);
        EXPECT_EQ(DateOf(entry.Moment), entry.Midnight);
    }
}

TEST(Clock, TodayTurnsAtLocalMidnight) {
    test::TScopedTimeZone zone(Zurich);
    // 23:00 UTC on Dec 11 is Zurich midnight of Dec 12; one microsecond earlier, Today still gives
    // the midnight of Dec 11.
    const TDateTime midnight = Utc(2026y / December / 12, -1h);
    {
        TScopedClockOverride scope(midnight - 1us);
        EXPECT_EQ(Today(), midnight - 24h);
    }
    {
        TScopedClockOverride scope(midnight);
        EXPECT_EQ(Today(), midnight);
    }
}

// Milliseconds are cut off, not rounded: 59.999999 s prints .999. In St. John's, 02:15:07.042 UTC
// minus 3:30 gives 22:45:07.042 on the day before.
TEST(Clock, FormatsLocalTimeWithItsOffset) {
    const struct {
        const char* Zone;
        TDateTime Moment;
        const char* Text;
    } cases[] = {
        {Zurich, Utc(2026y / December / 12, 15h + 5min), "2026-12-12T16:05:00.000+01:00"},
        {Zurich, Utc(2026y / July / 1, 21h + 59min + 59s + 999999us), "2026-07-01T23:59:59.999+02:00"},
        {StJohns, Utc(2026y / January / 2, 2h + 15min + 7s + 42ms), "2026-01-01T22:45:07.042-03:30"},
        {"UTC0", Utc(1969y / December / 31, 23h + 59min + 59s + 500ms), "1969-12-31T23:59:59.500+00:00"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        test::TScopedTimeZone zone(entry.Zone);
        EXPECT_EQ(FormatLocalDateTime(entry.Moment), entry.Text);
    }
}

// Text without a zone is read as local time: 12:00 in Zurich summer is 10:00 UTC, and a bare date
// is local midnight, 23:00 UTC on the day before.
TEST(Clock, ReadsIsoTextsWithAndWithoutZone) {
    test::TScopedTimeZone zone(Zurich);
    const struct {
        const char* Text;
        TDateTime Moment;
    } cases[] = {
        {"2026-12-12T17:59:46+00:00", Utc(2026y / December / 12, 17h + 59min + 46s)},
        {"2026-12-12T17:59:46Z", Utc(2026y / December / 12, 17h + 59min + 46s)},
        {"2026-12-12T18:59:46.250+01:00", Utc(2026y / December / 12, 17h + 59min + 46s + 250ms)},
        {"2026-01-01T22:45:07-0330", Utc(2026y / January / 2, 2h + 15min + 7s)},
        {"2026-07-01T12:00", Utc(2026y / July / 1, 10h)},
        {"2026-12-12", Utc(2026y / December / 11, 23h)},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ISO8601ToDate(entry.Text), entry.Moment) << entry.Text;
    }
    // Refused: empty text, month 13, Feb 30, day-first order, hour 25, a one-digit offset, a space
    // instead of T and a trailing space.
    for (const char* wrong : {"", "2026-13-01", "2026-02-30", "12.12.2026", "2026-12-12T25:00",
                              "2026-12-12T10:00+1", "2026-12-12 10:00", "2026-12-12T10:00:00+01:00 "}) {
        EXPECT_THROW(ISO8601ToDate(wrong), Exception) << wrong;
    }
}

TEST(Clock, MinDateTimeIsEarlierThanAnyStoredDate) {
    test::TScopedTimeZone zone("UTC0");
    // MinDateTime formats as the first moment of year 1 in UTC.
    EXPECT_EQ(FormatLocalDateTime(MinDateTime()), "0001-01-01T00:00:00.000+00:00");
    EXPECT_LT(MinDateTime(), DateOf(Utc(1900y / January / 1)));
}

} // namespace
} // namespace host
