// What the e-mail alerts remember and say: an event is recorded and mailed once whatever restarts, a busy
// day's rest waits for its digest, an e-mail cut short by a dying service is not sent again; the warnings
// before the certificate runs out; the texts, built from the event's values alone.
#include "AlertLog.hpp"

#include "AlertEvents.hpp"
#include "AlertMail.hpp"
#include "AlertTexts.hpp"
#include "CertificateExpiry.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "host/core/Clock.hpp"

#include <gmock/gmock.h>
#include <set>

namespace hostapp::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

TAlertEvent Rejection(int item, host::TDateTime at) {
    return {"response:" + std::to_string(item),
            TAlertKind::ResponseRejected,
            {{"item", std::to_string(item)}, {"bill", "R-" + std::to_string(item)}, {"insurer", "Kasse"}},
            at};
}

std::vector<std::string> KeysOf(const std::vector<TLoggedAlert>& alerts) {
    std::vector<std::string> keys;
    for (const TLoggedAlert& alert : alerts) {
        keys.push_back(alert.Event.Key);
    }
    return keys;
}

class AlertLog : public testing::TestWithParam<host::db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(GetParam());
    }

    // A second connection, as a restarted service or another process has it.
    TAlertLog Open() const { return TAlertLog(FDatabase->Open()); }

    const host::TDateTime FMorning = host::ISO8601ToDate("2026-12-14T08:00:00");
    std::unique_ptr<host::test::TTestHostDatabase> FDatabase;
};

TEST_P(AlertLog, AnEventIsRecordedAndMailedOnceWhateverRestarts) {
    EXPECT_TRUE(Open().Record(Rejection(7, FMorning)));
    EXPECT_FALSE(Open().Record(Rejection(7, FMorning + 1h))) << "recorded again by a restarted service";
    const std::vector<TLoggedAlert> due = Open().Due(FMorning);
    ASSERT_EQ(KeysOf(due), std::vector<std::string>{"response:7"});
    EXPECT_EQ(due.front().Event.Parameters.at("bill"), "R-7");
    EXPECT_EQ(due.front().Event.Kind, TAlertKind::ResponseRejected);

    Open().Postpone({"response:7"}, FMorning + 1min, "421 try later");
    EXPECT_TRUE(Open().Due(FMorning + 30s).empty()) << "tried again before its time";
    EXPECT_EQ(Open().NextDue(), FMorning + 1min);
    const std::vector<TLoggedAlert> again = Open().Due(FMorning + 1min);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().Attempts, 1);
    EXPECT_EQ(again.front().LastError, "421 try later");

    Open().MarkMailed({"response:7"}, FMorning + 1min);
    EXPECT_TRUE(Open().Due(FMorning + 1h).empty());
    EXPECT_EQ(Open().NextDue(), std::nullopt);
}

// The first few events of a day are mailed one by one; the rest of that day goes in one digest once the day
// is over.
TEST_P(AlertLog, ABusyDaysRestWaitsForItsDigest) {
    for (int item = 1; item <= OwnMailsPerDay + 3; ++item) {
        ASSERT_TRUE(Open().Record(Rejection(item, FMorning + std::chrono::minutes(item))));
    }
    std::vector<std::string> alone;
    for (std::vector<TLoggedAlert> due; !(due = Open().Due(FMorning + 2h)).empty();) {
        ASSERT_EQ(due.size(), 1u);
        alone.push_back(due.front().Event.Key);
        Open().MarkMailed(KeysOf(due), FMorning + 2h);
    }
    EXPECT_EQ(alone.size(), static_cast<std::size_t>(OwnMailsPerDay));
    EXPECT_EQ(Open().NextDue(), host::ISO8601ToDate("2026-12-15T00:00:00"))
        << "the digest waits for midnight";

    const std::vector<TLoggedAlert> digest = Open().Due(host::ISO8601ToDate("2026-12-15T00:00:01"));
    EXPECT_EQ(KeysOf(digest), (std::vector<std::string>{"response:6", "response:7", "response:8"}));
    const TMailMessage mail = AlertMail({"smtp://localhost", "p@x.ch", {"a@x.ch"}, "", ""}, digest);
    EXPECT_EQ(mail.Subject, "MediData: 3 further events on 2026-12-14");
    EXPECT_THAT(mail.Body, AllOf(HasSubstr("- MediData: bill R-6 rejected by Kasse\n"),
                                 HasSubstr("- MediData: bill R-8 rejected by Kasse\n")));
    EXPECT_EQ(mail.To, std::vector<std::string>{"a@x.ch"});
}

// A service that died while its e-mail was under way may have sent it: the event is not mailed again.
TEST_P(AlertLog, AnEMailCutShortByADyingServiceIsNotSentAgain) {
    ASSERT_TRUE(Open().Record(Rejection(1, FMorning)));
    ASSERT_TRUE(Open().Record(Rejection(2, FMorning)));
    Open().MarkSending({"response:1"});
    EXPECT_EQ(Open().GiveUpInterrupted(FMorning + 1min), std::vector<std::string>{"response:1"});
    EXPECT_EQ(KeysOf(Open().Due(FMorning + 1min)), std::vector<std::string>{"response:2"});
    EXPECT_TRUE(Open().GiveUpInterrupted(FMorning + 2min).empty());
}

TEST_P(AlertLog, TheIncomingMarkIsKeptAcrossConnections) {
    EXPECT_EQ(Open().IncomingMark(), std::nullopt);
    Open().SetIncomingMark(41);
    Open().SetIncomingMark(42);
    EXPECT_EQ(Open().IncomingMark(), 42);
}

INSTANTIATE_TEST_SUITE_P(Backends, AlertLog,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

// The test PKI's client certificate, read as the service reads the stored one, at moments before its end.
TEST(CertificateAlert, ThirtySevenAndOneDaysBeforeTheEndEachWarnOnce) {
    const auto& pki = host::test::TTestPki::Shared();
    const auto notAfter = CertificateNotAfter(pki.ClientPfxBytes, pki.ClientPfxPassword);
    ASSERT_TRUE(notAfter);
    EXPECT_EQ(CertificateNotAfter(pki.ClientPfxBytes, "wrong"), std::nullopt);
    const struct {
        std::chrono::hours Before;
        int DaysLeft;
        std::optional<int> Threshold;
    } cases[] = {
        {24h * 40, 40, std::nullopt},
        {24h * 31 + 1h, 31, std::nullopt},
        {24h * 30 + 1h, 30, 30},
        {24h * 8 + 1h, 8, 30},
        {24h * 7 + 1h, 7, 7},
        {24h * 2 + 1h, 2, 7},
        {24h + 1h, 1, 1},
        {1h, 0, 1},
        {-1h, -1, std::nullopt},
    };
    std::set<std::string> keys;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.DaysLeft);
        const host::TScopedClockOverride clock(*notAfter - row.Before);
        EXPECT_EQ(DaysLeft(*notAfter, host::Now()), row.DaysLeft);
        const auto event = CertificateAlert(*notAfter, host::Now());
        ASSERT_EQ(event.has_value(), row.Threshold.has_value());
        if (event) {
            EXPECT_THAT(event->Key, testing::EndsWith(":" + std::to_string(*row.Threshold)));
            EXPECT_EQ(event->Parameters.at("days"), std::to_string(row.DaysLeft));
            EXPECT_EQ(AlertText(*event).Subject, "MediData: the client certificate expires in " +
                                                     std::to_string(row.DaysLeft) + " days");
            keys.insert(event->Key);
        }
    }
    EXPECT_EQ(keys.size(), 3u) << "one event key per threshold, however many days fall under it";
}

// Every kind has its words, with every value put in and no placeholder left; what the values do not hold
// (a patient) cannot be in the text.
TEST(AlertTexts, EveryKindIsWordedFromItsValuesAlone) {
    const TAlertParameters values{{"item", "12"},
                                  {"bill", "R-4711"},
                                  {"insurer", "Kasse Süd (7601000000019)"},
                                  {"receiver", "Kasse Nord"},
                                  {"days", "7"},
                                  {"expires", "2027-01-31"},
                                  {"since", "2026-12-14T08:00"},
                                  {"problem", "its database cannot be used"}};
    const struct {
        TAlertKind Kind;
        const char* Subject;
    } cases[] = {
        {TAlertKind::ResponseRejected, "MediData: bill R-4711 rejected by Kasse Süd (7601000000019)"},
        {TAlertKind::ResponsePending, "MediData: bill R-4711 held by Kasse Süd (7601000000019)"},
        {TAlertKind::SendInDoubt, "MediData: bill R-4711 in doubt"},
        {TAlertKind::SendFailed, "MediData: bill R-4711 not sent"},
        {TAlertKind::ServiceTrouble,
         "MediData: the communication service cannot work since 2026-12-14T08:00"},
        {TAlertKind::CertificateExpiring, "MediData: the client certificate expires in 7 days"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(AlertKindName(row.Kind));
        EXPECT_EQ(AlertKindNamed(AlertKindName(row.Kind)), row.Kind);
        const TAlertText text = AlertText({"key", row.Kind, values, host::Now()});
        EXPECT_EQ(text.Subject, row.Subject);
        EXPECT_THAT(text.Body, AllOf(Not(HasSubstr("{")), HasSubstr("names no patient")));
    }
    EXPECT_EQ(FillTemplate("bill {bill} of {nobody}", values), "bill R-4711 of {nobody}");
}

} // namespace
} // namespace hostapp::test
