// The service takes an item in doubt off its queue and waits for a person; once the person says the invoice
// did not arrive, the service sends it on its own.
#include "ServiceFixture.hpp"

#include <csignal>
#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

using testing::HasSubstr;

class ServiceSettle : public TServiceFixture {};

TEST_P(ServiceSettle, AnItemInDoubtThatDidNotArriveIsSentByTheRunningService) {
    StartBox({"--fail-upload", "1"});
    ASSERT_EQ(
        Host({"send", "--queue", Invoice("a.xml", AcceptingInsurer), "--to", AcceptingInsurer}).ExitCode, 0);
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("has an attachment in doubt") != std::string::npos; },
            "the upload in doubt");
    ASSERT_THAT(Host({"status"}).Out, HasSubstr("queue: 0 items"));

    const host::test::TCommandRun settled = Host({"items", "settle", "1", "--not-arrived"});
    ASSERT_EQ(settled.ExitCode, 0) << settled.Err;
    EXPECT_THAT(settled.Out, HasSubstr("item 1 queued for the service, which is running and sends it"));
    WaitFor([&] { return Journal("journal").find("send: item 1 sent") != std::string::npos; },
            "the service sending item 1");
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"a", 1}}))
        << "the failed upload was not kept, the second was";
    EXPECT_THAT(Host({"status"}).Out, HasSubstr("queue: 0 items"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceSettle,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
