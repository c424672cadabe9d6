// The verdict `status` gives on what the service last wrote about itself, at the edges where it changes: a
// monitoring system pages someone on CRITICAL, so a living service must never look dead, and a dead one never
// alive.
#include "CertificateExpiry.hpp"
#include "ClientCertificate.hpp"
#include "StatusReport.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Clock.hpp"
#include "host/service/ServiceLock.hpp"
#include "host/service/ServiceState.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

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

// A practice that cannot send yet is told so: a fresh database has no mode; the Box mode needs its address,
// its account and the client certificate, each named when missing; the MediPort mode needs none of them.
TEST(StatusReportConfiguration, WhatSendingNeedsAndIsNotSetIsAWarningNamingIt) {
    host::test::TTestHostDatabase database;
    THostOptions options;
    options.DatabasePath = database.Location();
    std::ostringstream console;
    THostSession session(options, console, host::db::TOpenMode::CreateOrUpgrade);
    const auto read = [&] { return ReadReport(session, options, false, TModuleLook::Skip); };
    auto& settings = *session.Host().GetGlobalSettings();

    const auto gaps = [&] {
        std::vector<std::string> texts;
        for (const TFinding& gap : read().ConfigurationGaps) {
            texts.push_back(MonitoringText(gap));
        }
        return texts;
    };
    EXPECT_EQ(gaps(), std::vector<std::string>{"no mode (MediDataBox or MediPort)"});
    settings.WriteInteger("MediPort", "Mode", 1);
    settings.WriteString("MediPort", "BaseURL", "https://box.example/md/");
    EXPECT_EQ(gaps(), (std::vector<std::string>{"no Box user (MediDataUsername)",
                                                "no Box password (MediDataPassword)",
                                                "no client certificate ('medidata-host cert import')"}));
    EXPECT_EQ(Verdict(read()).first, Critical) << "no service runs, which is worse";
    TStatusReport running = read();
    running.Running = true;
    EXPECT_EQ(Verdict(running).first, Warning);
    EXPECT_THAT(Verdict(running).second,
                testing::HasSubstr("not configured: no Box user (MediDataUsername)"));
    EXPECT_THAT(FindingText(Judge(running).Reasons, TLanguage::German),
                testing::HasSubstr("Nicht eingerichtet: kein Benutzername der Box, kein Passwort der Box"));
    settings.WriteInteger("MediPort", "Mode", 0);
    EXPECT_TRUE(read().ConfigurationGaps.empty());
}

// The client certificate as `status` reads it through the module, at moments around its end: a month ahead
// the practice is warned to order a new one; once it ran out nothing can be sent.
TEST(StatusReportConfiguration, TheClientCertificateIsAWarningAMonthAheadAndCriticalOnceItRanOut) {
    host::test::TTestHostDatabase database;
    THostOptions options;
    options.DatabasePath = database.Location();
    std::ostringstream console;
    THostSession session(options, console, host::db::TOpenMode::CreateOrUpgrade);
    const auto& pki = host::test::TTestPki::Shared();
    TCertificateImport certificate;
    certificate.Pfx = pki.ClientPfxBytes;
    certificate.Password = pki.ClientPfxPassword;
    certificate.Source = "the test PKI";
    ImportClientCertificate(session, certificate);
    const auto notAfter = CertificateNotAfter(pki.ClientPfxBytes, pki.ClientPfxPassword);
    ASSERT_TRUE(notAfter);
    const struct {
        std::chrono::hours Before;
        TSeverity Expected;
        const char* Says;
    } cases[] = {
        {24h * 31 + 1h, Ok, ""},
        {24h * 30 + 1h, Warning, "the client certificate runs out in 30 days"},
        {24h * 10 + 1h, Warning, "the client certificate runs out in 10 days"},
        {-1h, Critical, "the client certificate ran out on "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Says);
        const host::TScopedClockOverride clock(*notAfter - row.Before);
        TStatusReport report = ReadReport(session, options, false, TModuleLook::Ask);
        ASSERT_EQ(report.CertificateNotAfter, notAfter);
        report.Running = true;
        report.State = {{"heartbeat", host::FormatLocalDateTime(host::Now())}, {"interval_ms", "60000"}};
        report.ConfigurationGaps.clear();
        const auto [severity, summary] = Verdict(report);
        EXPECT_EQ(severity, row.Expected) << summary;
        EXPECT_THAT(summary, testing::HasSubstr(row.Says));
    }
    EXPECT_EQ(ReadReport(session, options, false, TModuleLook::Skip).CertificateNotAfter, std::nullopt)
        << "a reader that does not load the module cannot open the certificate";
}

// The outbox as `status` reads it beside a running service: an invoice that lay there longer than the service
// needs to take one and was not taken waits; one just dropped, and files the outbox does not take (a hidden
// name, another extension), do not.
TEST(StatusReportOutbox, InvoicesLeftUntakenAreCountedAsWaiting) {
    host::test::TTestHostDatabase database;
    host::test::TTempDir scratch;
    const std::filesystem::path outbox = scratch.Path() / "outbox";
    std::filesystem::create_directories(outbox);
    THostOptions options;
    options.DatabasePath = database.Location();
    std::ostringstream console;
    THostSession session(options, console, host::db::TOpenMode::CreateOrUpgrade);
    const auto lock = host::TServiceLock::TryAcquire(database.Open(), database.Location());
    ASSERT_TRUE(lock);
    host::TServiceState(session.Host().GetDatabase())
        .Set({{"outbox", outbox.string()},
              {"queue_check_ms", "1000"},
              {"heartbeat", host::FormatLocalDateTime(host::Now())},
              {"interval_ms", "300000"}});
    for (const char* name : {"untaken.xml", ".hidden.xml", "note.txt"}) {
        host::test::WriteTextFile(outbox / name, "<invoice/>");
    }
    const auto read = [&] { return ReadReport(session, options, false, TModuleLook::Skip); };

    EXPECT_TRUE(read().WaitingFiles.empty()) << "a file just dropped does not wait yet";
    const host::TScopedClockOverride later(host::Now() + std::chrono::minutes(2));
    EXPECT_EQ(read().WaitingFiles, std::vector<std::string>{"untaken.xml"});
    EXPECT_EQ(Verdict(read()).first, Warning);
}

} // namespace
} // namespace hostapp::test
