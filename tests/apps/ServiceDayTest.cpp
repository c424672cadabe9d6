// The service in this process, on a clock the test moves: a day and more of retrieval intervals pass in
// seconds, against a real Box simulator.
#include "HostSession.hpp"
#include "Service.hpp"
#include "ServiceFixture.hpp"
#include "host/core/Clock.hpp"

#include <gmock/gmock.h>
#include <sstream>

namespace hostapp::test {
namespace {

using namespace std::chrono_literals;

// Instead of waiting, moves the host clock to the moment the service waits for, until `end`.
class TSimulatedTime : public IServiceWaiter {
public:
    explicit TSimulatedTime(host::TDateTime end) : FEnd(end) {}
    bool WaitUntil(host::TDateTime deadline) override {
        if (deadline >= FEnd) {
            return false;
        }
        host::SetClockOverride(deadline);
        return true;
    }
    bool StopRequested() override { return false; }

private:
    host::TDateTime FEnd;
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
    THostSession session(options, journal);
    TSimulatedTime time(host::ISO8601ToDate("2026-12-15T06:00:00"));
    TService(session, {FDatabase->Location(), 300000ms, 300000ms, ""}, time).Run();

    const boost::json::object requests = Control("requests").as_object();
    EXPECT_EQ(requests.at("participants").as_int64(), 2) << journal.str();
    // 00:00:30 to 06:00 the next day, every five minutes.
    EXPECT_EQ(requests.at("download list").as_int64(), 360);
    EXPECT_THAT(journal.str(), testing::Not(testing::HasSubstr(" error ")));
}

INSTANTIATE_TEST_SUITE_P(SQLite, ServiceDay, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
