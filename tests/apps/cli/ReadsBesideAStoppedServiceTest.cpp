// What a person or a monitoring check reads never waits for the service: the service stopped (SIGSTOP) at
// any moment of its sending and retrieving may hold a transaction, on SQLite the database's write lock, and
// `status`, `log` and the web console's overview answer all the same.
#include "ServiceFixture.hpp"

#include <chrono>
#include <gmock/gmock.h>
#include <random>
#include <regex>

namespace hostapp::test {
namespace {

using std::chrono::steady_clock;
using testing::Not;

constexpr const char* WebPassword = "richtig-langes-passwort";
// Far above what a read takes on a loaded machine, far below the database's wait for a lock (ten seconds).
constexpr auto ReadBound = std::chrono::seconds(3);
constexpr int Moments = 8;

class ReadsBesideAStoppedService : public TServiceFixture {
protected:
    // A standby beside the working service: it serves the console from its own connection and waits for the
    // service lock, as a second server of a practice does.
    void StartConsole() {
        ASSERT_EQ(host::test::RunCommand("printf '%s\\n' " + host::test::ShellQuote(WebPassword) + " | " +
                                         HostCommand({"web-password"}))
                      .ExitCode,
                  0);
        FConsole =
            std::make_unique<TChild>("exec " + HostCommand({"run", "--web", "127.0.0.1:0"}) +
                                         " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("console")),
                                     SIGKILL);
        WaitFor(
            [&] {
                const std::string journal = Journal("console");
                std::smatch found;
                if (!std::regex_search(journal, found, std::regex("web console on (\\S+)"))) {
                    return false;
                }
                FUrl = found[1];
                return true;
            },
            "the console's address");
        if (!FUrl.ends_with("/")) {
            FUrl += "/";
        }
        LogIn();
    }

    std::string Curl(const std::string& arguments) const {
        const std::string jar = host::test::ShellQuote(FScratch.File("cookies"));
        return "curl --silent --max-time 30 -b " + jar + " -c " + jar + " " + arguments;
    }

    void LogIn() {
        const host::test::TCommandRun page =
            host::test::RunCommand(Curl(host::test::ShellQuote(FUrl + "login")));
        std::smatch token;
        ASSERT_TRUE(
            std::regex_search(page.Out, token, std::regex("name=\"csrf_token\" value=\"([0-9a-f]+)\"")))
            << page.Out;
        const host::test::TCommandRun login = host::test::RunCommand(Curl(
            "-o /dev/null -w '%{http_code}' --data " +
            host::test::ShellQuote(std::string("password=") + WebPassword + "&csrf_token=" + token[1].str()) +
            " " + host::test::ShellQuote(FUrl + "login")));
        ASSERT_EQ(login.Out, "303");
    }

    // The overview's HTTP status.
    std::string Overview() const {
        return host::test::RunCommand(Curl("-o /dev/null -w '%{http_code}' " + host::test::ShellQuote(FUrl)))
            .Out;
    }

    std::unique_ptr<TChild> FConsole;
    std::string FUrl;
};

template <typename TRead> auto Timed(steady_clock::duration& took, TRead read) {
    const auto start = steady_clock::now();
    auto answer = read();
    took = steady_clock::now() - start;
    return answer;
}

TEST_P(ReadsBesideAStoppedService, StatusLogAndTheOverviewAnswerWhereverTheServiceWasStopped) {
    StartBox();
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("service: active") != std::string::npos; }, "the service");
    StartConsole();
    for (int i = 0; i < Moments; ++i) {
        const std::string number = "R-STOP-" + std::to_string(i);
        ASSERT_EQ(Host({"send", "--queue", Invoice(number + ".xml", AcceptingInsurer, number), "--to",
                        AcceptingInsurer})
                      .ExitCode,
                  0);
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 600);
    for (int moment = 0; moment < Moments; ++moment) {
        const int after = pause(random);
        SCOPED_TRACE("stopped " + std::to_string(after) + " ms into moment " + std::to_string(moment));
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        service->Signal(SIGSTOP);
        steady_clock::duration took{};
        const host::test::TCommandRun status = Timed(took, [&] { return Host({"status"}); });
        EXPECT_LT(took, ReadBound) << "status";
        EXPECT_NE(status.ExitCode, 3) << status.Out << status.Err;
        EXPECT_THAT(status.Out, Not(testing::IsEmpty()));
        const host::test::TCommandRun log = Timed(took, [&] { return Host({"log"}); });
        EXPECT_LT(took, ReadBound) << "log";
        EXPECT_EQ(log.ExitCode, 0) << log.Err;
        const std::string overview = Timed(took, [&] { return Overview(); });
        EXPECT_LT(took, ReadBound) << "overview";
        EXPECT_EQ(overview, "200");
        service->Signal(SIGCONT);
    }

    WaitFor([&] { return Control("uploads").as_array().size() == Moments; }, "every invoice sent after all");
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadsBesideAStoppedService,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
