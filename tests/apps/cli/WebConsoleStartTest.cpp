#include "HostProgramFixture.hpp"

#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <thread>

// How `run --web` starts the console: plain HTTP beyond loopback only when the operator says so in words, and
// then said again in the event log at every start.
namespace {

using hostapp::test::THostProgramTest;
using ::testing::HasSubstr;

std::size_t PlainHttpWarnings(const std::string& database) {
    return host::db::OpenHostDatabase(database)
        ->Query("SELECT id FROM host_event_log WHERE text LIKE '%in plain HTTP (--web-insecure-http)%'")
        .size();
}

TEST_F(THostProgramTest, TheConsoleServesPlainHttpBeyondLoopbackOnlyWhenToldAndWarnsAtEveryStart) {
    ASSERT_EQ(RunWithInput("chef-passwort-1\n", {"web-password"}).ExitCode, 0);
    const auto refused = Run({"run", "--interval-ms", "86400000", "--web", "0.0.0.0:0"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Err, HasSubstr("give its certificate with --web-cert, or say --web-insecure-http"));
    EXPECT_EQ(PlainHttpWarnings(FDatabasePath), 0u);

    for (std::size_t start = 1; start <= 2; ++start) {
        const auto service =
            Start({"run", "--interval-ms", "86400000", "--web", "0.0.0.0:0", "--web-insecure-http"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (PlainHttpWarnings(FDatabasePath) < start && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(PlainHttpWarnings(FDatabasePath), start) << "start " << start;
        service->Signal(SIGTERM);
        EXPECT_EQ(service->Wait(), 0);
    }
}

} // namespace
