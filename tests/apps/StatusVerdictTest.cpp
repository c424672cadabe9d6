// The verdict `status` gives on what the service last wrote about itself, at the edges where it changes: a
// monitoring system pages someone on CRITICAL, so a living service must never look dead, and a dead one never
// alive.
#include "StatusReport.hpp"
#include "host/core/Clock.hpp"

#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

using namespace std::chrono_literals;

// A running service with a five-minute interval, last heard of `ago` before now.
TStatusReport HeardOf(std::chrono::microseconds ago, host::TDateTime now) {
    TStatusReport report;
    report.Running = true;
    report.State = {{"heartbeat", host::FormatLocalDateTime(now - ago)}, {"interval_ms", "300000"}};
    return report;
}

TEST(StatusVerdict, TheHeartbeatIsJudgedByTwiceTheIntervalAndAMarginAndNeverFromTheFuture) {
    const host::TDateTime now = host::ISO8601ToDate("2026-12-14T10:00:00");
    const host::TScopedClockOverride clock(now);
    const struct {
        const char* Name;
        std::chrono::microseconds Ago;
        TSeverity Expected;
    } cases[] = {
        {"just now", 0s, Ok},
        {"one interval and the margin ago, and a second more", 311s, Ok},
        {"twice the interval and the margin ago", 610s, Ok},
        {"a second later than that", 611s, Critical},
        {"an hour ago", 3600s, Critical},
        {"a few seconds in the future (clocks of two processes)", -5s, Ok},
        {"ten seconds in the future", -10s, Critical},
        {"an hour in the future: the clock was set back and nothing was heard since", -3600s, Critical},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        const auto [severity, summary] = Verdict(HeardOf(row.Ago, now));
        EXPECT_EQ(severity, row.Expected) << summary;
        if (row.Expected == Critical) {
            EXPECT_THAT(summary, testing::HasSubstr("(it hangs, or was stopped)"));
        }
    }
}

// What keeps the verdict from OK: outbox files nobody takes, next to refusals and items needing action.
TEST(StatusVerdict, FilesWaitingInTheOutboxAreAWarning) {
    const host::TDateTime now = host::ISO8601ToDate("2026-12-14T10:00:00");
    const host::TScopedClockOverride clock(now);
    TStatusReport report = HeardOf(1s, now);
    EXPECT_EQ(Verdict(report).first, Ok);
    report.WaitingFiles = {"RP-900.xml", "RP-901.xml"};
    const auto [severity, summary] = Verdict(report);
    EXPECT_EQ(severity, Warning);
    EXPECT_THAT(summary, testing::HasSubstr("2 outbox files wait and are not taken"));
}

} // namespace
} // namespace hostapp::test
