// What the host found, worded for the two kinds of reader: the monitoring system keeps its English and the
// stored moments, the practice's staff read their language and their own clock, whatever zone the server
// keeps.
#include "Finding.hpp"
#include "SwissTime.hpp"

#include <gmock/gmock.h>

namespace hostapp::test {
namespace {

TEST(SwissTime, MomentsAreShownInSwissTimeWithItsSummerTime) {
    const struct {
        const char* Stored;
        const char* Shown;
    } cases[] = {
        {"2026-12-14T07:05:00.000+00:00", "14.12.2026 08:05"},
        {"2026-12-14T07:05:00Z", "14.12.2026 08:05"},
        {"2026-07-01T07:05:00+00:00", "01.07.2026 09:05"},
        {"2026-07-01T09:05:00.125+02:00", "01.07.2026 09:05"},
        {"2026-12-31T23:30:00Z", "01.01.2027 00:30"},
        {"2026-03-29T00:59:00Z", "29.03.2026 01:59"},
        {"2026-03-29T01:00:00Z", "29.03.2026 03:00"},
        {"2026-10-25T00:59:00Z", "25.10.2026 02:59"},
        {"2026-10-25T01:00:00Z", "25.10.2026 02:00"},
        {"2027-01-10", "10.01.2027"},
        {"not loaded yet", "not loaded yet"},
        {"2026-13-45T99:99", "2026-13-45T99:99"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(SwissDateTime(row.Stored), row.Shown) << row.Stored;
    }
    EXPECT_EQ(SwissDate(host::ISO8601ToDate("2026-12-31T23:30:00Z")), "01.01.2027");
}

TEST(FindingText, MonitoringKeepsEnglishAndStoredMomentsWhileStaffReadTheirLanguage) {
    const TFinding silent{"silent since", {"2026-12-14T07:05:00.000+00:00"}, {}};
    const TFinding expires{"certificate expires", {"10", "2026-12-24"}, {}};
    const TFinding unconfigured{"not configured", {}, {{"gap mode", {}, {}}, {"gap certificate", {}, {}}}};
    const struct {
        const TFinding& Finding;
        TLanguage Language;
        const char* Shown;
    } cases[] = {
        {silent, TLanguage::German, "Vom Dienst kam seit 14.12.2026 08:05 kein Lebenszeichen"},
        {silent, TLanguage::French, "depuis le 14.12.2026 08:05"},
        {silent, TLanguage::English, "not been heard of since 14.12.2026 08:05"},
        {expires, TLanguage::German, "läuft in 10 Tagen ab, am 24.12.2026"},
        {expires, TLanguage::Italian, "scade tra 10 giorni, il 24.12.2026"},
        {unconfigured, TLanguage::French,
         "Pas configuré: aucun mode (MediDataBox ou MediPort), aucun certificat"},
        {unconfigured, TLanguage::English,
         "not configured: no mode (MediDataBox or MediPort), no client certificate"},
    };
    for (const auto& row : cases) {
        EXPECT_THAT(FindingText(row.Finding, row.Language), testing::HasSubstr(row.Shown));
    }
    EXPECT_EQ(
        MonitoringText(silent),
        "the service has not been heard of since 2026-12-14T07:05:00.000+00:00 (it hangs, or was stopped)");
    EXPECT_EQ(MonitoringText(unconfigured), "not configured: no mode (MediDataBox or MediPort), no client "
                                            "certificate ('medidata-host cert import')");
    EXPECT_EQ(MonitoringText(std::vector<TFinding>{expires, {"items need action", {"3"}, {}}}),
              "the client certificate runs out in 10 days, on 2026-12-24; 3 items need action");
}

// A finding this build has no words for is shown by its key, never dropped; a value it does not name is left
// out rather than read past the end.
TEST(FindingText, AFindingWithoutWordsShowsItsKey) {
    EXPECT_EQ(FindingText(TFinding{"something new", {"1"}, {}}, TLanguage::German), "something new");
    EXPECT_EQ(MonitoringText(TFinding{"failures in row", {}, {}}), "the last  operations failed");
}

} // namespace
} // namespace hostapp::test
