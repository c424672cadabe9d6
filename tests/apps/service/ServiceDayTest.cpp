// The service in this process, on a clock the test moves: a day and more of retrieval intervals pass in
// seconds, against a real Box simulator.
#include "HostSession.hpp"
#include "Service.hpp"
#include "ServiceFixture.hpp"
#include "host/core/Clock.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <sstream>
#include <vector>

namespace hostapp::test {
namespace {

using namespace std::chrono_literals;

// While the host clock is fixed, the monotonic clock stands at the same count: the moment a wait ends is the
// host clock's moment of that count.
host::TDateTime FixedClockMoment(host::TMonotonicTime deadline) {
    return host::TDateTime(deadline.time_since_epoch());
}

// Instead of waiting, moves the host clock to the moment the service waits for, until `end`.
class TSimulatedTime : public IServiceWaiter {
public:
    explicit TSimulatedTime(host::TDateTime end) : FEnd(end) {}
    bool WaitUntil(host::TMonotonicTime deadline) override {
        if (FixedClockMoment(deadline) >= FEnd) {
            return false;
        }
        host::SetClockOverride(FixedClockMoment(deadline));
        return true;
    }
    bool StopRequested() override { return false; }

private:
    host::TDateTime FEnd;
};

// A standby's clock: each wait moves the host clock to its end and is recorded; after the given number of
// waits the active service goes away, and the first wait after the stand-by took over ends the run.
class TStandbyTime : public IServiceWaiter {
public:
    TStandbyTime(std::size_t waitsBeforeRelease, std::function<void()> release)
        : FWaitsBeforeRelease(waitsBeforeRelease), FRelease(std::move(release)) {}
    bool WaitUntil(host::TMonotonicTime deadline) override {
        FWaits.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - host::MonotonicNow()));
        host::SetClockOverride(FixedClockMoment(deadline));
        if (FWaits.size() == FWaitsBeforeRelease) {
            FRelease();
        }
        return FWaits.size() <= FWaitsBeforeRelease;
    }
    bool StopRequested() override { return false; }
    const std::vector<std::chrono::milliseconds>& Waits() const { return FWaits; }

private:
    std::size_t FWaitsBeforeRelease;
    std::function<void()> FRelease;
    std::vector<std::chrono::milliseconds> FWaits;
};

class ServiceDay : public TServiceFixture {};

// The directory is the largest thing the Box serves: a service that idles through thirty hours of five-minute
// intervals loads it once on each of the two calendar days, and retrieves at every interval.
TEST_P(ServiceDay, AnIdleServiceLoadsTheDirectoryOncePerDayAndRetrievesEveryInterval) {
    StartBox();
    const host::TScopedClockOverride start(host::ISO8601ToDate("2026-12-14T00:00:30"));
    THostOptions options;
    options.DatabasePath = FDatabase->Location();
    std::ostringstream journal;
    THostSession session(options, journal, host::db::TOpenMode::CreateOrUpgrade);
    TSimulatedTime time(host::ISO8601ToDate("2026-12-15T06:00:00"));
    TService(session, {FDatabase->Location(), 300000ms, 300000ms, ""}, time).Run();

    const boost::json::object requests = Control("requests").as_object();
    EXPECT_EQ(requests.at("participants").as_int64(), 2) << journal.str();
    // 00:00:30 to 06:00 the next day, every five minutes.
    EXPECT_EQ(requests.at("download list").as_int64(), 360);
    EXPECT_THAT(journal.str(), testing::Not(testing::HasSubstr(" error ")));
}

// Every pause the service makes after a failure, as the practice reads it in the README: a send waits 30 s
// (or the interval, if shorter), then twice as long each time up to an hour; a retrieval waits the interval
// times two, four, ... up to an hour (or the interval, if longer); the outbox and the database are looked at
// again after 1 s, 2 s, ... up to a minute.
TEST(ServiceDelays, EachFailureWaitsTheDelayOfItsTable) {
    const struct {
        const char* Name;
        std::chrono::milliseconds Delay;
        std::chrono::milliseconds Expected;
    } cases[] = {
        {"send, first failure", SendRetryDelay(1, 300s), 30s},
        {"send, second", SendRetryDelay(2, 300s), 60s},
        {"send, fifth", SendRetryDelay(5, 300s), 480s},
        {"send, seventh", SendRetryDelay(7, 300s), 1920s},
        {"send, eighth: an hour at most", SendRetryDelay(8, 300s), 3600s},
        {"send, ninth", SendRetryDelay(9, 300s), 3600s},
        {"send, short interval", SendRetryDelay(1, 10s), 10s},
        {"send, short interval, third", SendRetryDelay(3, 10s), 40s},
        {"retrieval, none failed", RetrievalDelay(0, 300s), 300s},
        {"retrieval, one failed", RetrievalDelay(1, 300s), 600s},
        {"retrieval, three failed", RetrievalDelay(3, 300s), 2400s},
        {"retrieval, four failed: an hour at most", RetrievalDelay(4, 300s), 3600s},
        {"retrieval, long interval stays", RetrievalDelay(2, 7200s), 7200s},
        {"recovery, first", RecoveryDelay(1), 1s},
        {"recovery, second", RecoveryDelay(2), 2s},
        {"recovery, sixth", RecoveryDelay(6), 32s},
        {"recovery, seventh: a minute at most", RecoveryDelay(7), 60s},
        {"recovery, hundredth", RecoveryDelay(100), 60s},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.Delay, row.Expected) << row.Name;
    }
}

// The times of the journal lines that hold `text`.
std::vector<host::TDateTime> TimesOf(const std::string& journal, const std::string& text) {
    std::vector<host::TDateTime> times;
    std::istringstream lines(journal);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            times.push_back(host::ISO8601ToDate(line.substr(0, line.find(' '))));
        }
    }
    return times;
}

// A Box that cannot be reached all day: the invoice is tried at the delays of its table, exactly ten times,
// then given up and marked failed, and the service goes on.
TEST_P(ServiceDay, ASendIsTriedTenTimesAtGrowingDelaysThenGivenUp) {
    StartBox();
    ASSERT_EQ(Host({"settings", "set", "BaseURL", "https://127.0.0.1:1/md/"}).ExitCode, 0);
    ASSERT_EQ(Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer)}).ExitCode, 0);
    // The day lies after the real moment the command queued the invoice, whenever the test runs: a day
    // before it would leave the invoice not yet due for hours of the simulated day.
    const host::TScopedClockOverride start(host::ISO8601ToDate("2099-12-14T08:00:00"));
    THostOptions options;
    options.DatabasePath = FDatabase->Location();
    std::ostringstream journal;
    THostSession session(options, journal, host::db::TOpenMode::CreateOrUpgrade);
    TSimulatedTime time(host::ISO8601ToDate("2099-12-14T13:00:00"));
    TService(session, {FDatabase->Location(), 300000ms, 1000ms, ""}, time).Run();

    const std::vector<host::TDateTime> tries = TimesOf(journal.str(), "error send: ");
    ASSERT_EQ(tries.size(), std::size_t{MaxSendAttempts}) << journal.str();
    for (std::size_t i = 1; i < tries.size(); ++i) {
        const auto waited = tries[i] - tries[i - 1];
        const auto expected = SendRetryDelay(static_cast<int>(i), 300000ms);
        EXPECT_GE(waited, expected) << "before try " << i + 1;
        EXPECT_LE(waited, expected + 2s) << "before try " << i + 1;
    }
    EXPECT_EQ(TimesOf(journal.str(), "Given up after 10 tries").size(), 1u);
    const boost::json::value item = boost::json::parse(Host({"items", "show", "1"}).Out);
    EXPECT_EQ(item.at("sendState"), "failed");
    EXPECT_THAT(Host({"status"}).Out, testing::HasSubstr("queue: 0 items"));
    // The service went on retrieving after it gave the invoice up.
    EXPECT_FALSE(TimesOf(journal.str(), "retrieve: ").empty());
    EXPECT_GT(TimesOf(journal.str(), "retrieve: ").back(), tries.back());
}

// A standby takes over from an active service that went away within one check period, and the check period
// is the interval, or 5 s when the interval is longer.
TEST_P(ServiceDay, AStandbyTakesOverAtTheFirstCheckAfterTheActiveOneWent) {
    StartBox();
    const struct {
        std::chrono::milliseconds Interval;
        std::chrono::milliseconds Check;
    } cases[] = {{300000ms, 5000ms}, {2000ms, 2000ms}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Interval.count());
        const auto other = FDatabase->Open();
        auto active = host::TServiceLock::TryAcquire(other, FDatabase->Location());
        ASSERT_TRUE(active);
        const host::TDateTime begin = host::ISO8601ToDate("2026-12-14T08:00:00");
        const host::TScopedClockOverride start(begin);
        constexpr std::size_t ChecksWhileHeld = 3;
        TStandbyTime time(ChecksWhileHeld, [&] { active.reset(); });
        THostOptions options;
        options.DatabasePath = FDatabase->Location();
        std::ostringstream journal;
        THostSession session(options, journal, host::db::TOpenMode::CreateOrUpgrade);
        TService(session, {FDatabase->Location(), row.Interval, 1000ms, ""}, time).Run();

        ASSERT_GT(time.Waits().size(), ChecksWhileHeld);
        for (std::size_t i = 0; i < ChecksWhileHeld; ++i) {
            EXPECT_EQ(time.Waits()[i], row.Check) << "check " << i + 1;
        }
        const auto activeSince = host::TServiceState(FDatabase->Open()).Get("active_since");
        ASSERT_TRUE(activeSince);
        EXPECT_EQ(host::ISO8601ToDate(*activeSince), begin + ChecksWhileHeld * row.Check) << journal.str();
    }
}

INSTANTIATE_TEST_SUITE_P(SQLite, ServiceDay, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
