/*
 * Tests the console event logger's line format and the database event logger's stored fields, with
 * the clock fixed so logged times can be predicted. Lines are read back with ReadEventLog and
 * ReadLatestEvents over a separate connection. TDatabaseHost logs to the database and, when given
 * one, to a console logger. LogOnce keeps a keyed line to one entry across connections.
 */
#include "host/log/EventLogger.hpp"

#include "TestSupport.hpp"
#include "host/core/Clock.hpp"
#include "host/log/DatabaseEventLogger.hpp"
#include "host/runtime/DatabaseHost.hpp"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace host {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// With TScopedClockOverride in place, every logged time is this moment, so the expected text can
// be built with FormatLocalDateTime(Fixed).
const TDateTime Fixed = TDateTime(sys_days(2026y / December / 12).time_since_epoch() + 15h + 5min + 7ms);

// A console line is the formatted local time, the kind word, "!" only when the flag is set, the
// text and a newline. Kind 42 has no word of its own and shows as "other".
TEST(EventLogger, ConsoleLineShowsTimeKindFlagMarkerAndText) {
    const struct {
        int Kind;
        bool Flag;
        const char* Line;
    } cases[] = {
        {elkInformation, false, " info Sent 3 invoices\n"},
        {elkError, true, " error ! Sent 3 invoices\n"},
        {elkWarning, false, " warning Sent 3 invoices\n"},
        {elkWarning, true, " warning ! Sent 3 invoices\n"},
        {42, false, " other Sent 3 invoices\n"},
    };
    TScopedClockOverride clock(Fixed);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Line);
        std::ostringstream output;
        TConsoleEventLogger(output).Log("Sent 3 invoices", entry.Kind, entry.Flag, false);
        EXPECT_EQ(output.str(), FormatLocalDateTime(Fixed) + entry.Line);
    }
}

class EventLoggerDatabase : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override { SKIP_UNLESS_AVAILABLE(GetParam()); }
};

TEST_P(EventLoggerDatabase, KeepsEveryFieldInOrder) {
    test::TTestHostDatabase file(GetParam());
    const auto database = file.Open();
    TDatabaseEventLogger logger(database);
    {
        TScopedClockOverride clock(Fixed);
        // An apostrophe, percent sign, semicolon and double dash must be stored verbatim.
        logger.Log("first: it's 100% done; --", elkInformation, false, false);
        logger.Log("second", elkError, true, false);
        logger.Log("third, Grüezi", elkWarning, false, true);
    }

    // The lines are read over a new connection, so they must already be visible outside the
    // logger's connection. They come back in logging order with every field, and the ids increase.
    const auto lines = ReadEventLog(*file.Open());
    ASSERT_EQ(lines.size(), 3u);
    const struct {
        const char* Text;
        int Kind;
        bool Flag;
        bool SecondFlag;
    } expected[] = {
        {"first: it's 100% done; --", elkInformation, false, false},
        {"second", elkError, true, false},
        {"third, Grüezi", elkWarning, false, true},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].Text);
        EXPECT_EQ(lines[i].Text, expected[i].Text);
        EXPECT_EQ(lines[i].Kind, expected[i].Kind);
        EXPECT_EQ(lines[i].Flag, expected[i].Flag);
        EXPECT_EQ(lines[i].SecondFlag, expected[i].SecondFlag);
        EXPECT_EQ(lines[i].LoggedAt, FormatLocalDateTime(Fixed));
        EXPECT_EQ(lines[i].ThreadId, platform::CurrentThreadId());
        if (i > 0) {
            EXPECT_GT(lines[i].Id, lines[i - 1].Id);
        }
    }
}

// ReadLatestEvents returns at most the number asked for, newest first. Asking for 10 of 4 returns
// all 4.
TEST_P(EventLoggerDatabase, TheLatestLinesComeNewestFirstAndNoMoreThanAskedFor) {
    test::TTestHostDatabase file(GetParam());
    TDatabaseEventLogger logger(file.Open());
    for (const char* text : {"one", "two", "three", "four"}) {
        logger.Log(text, elkInformation, false, false);
    }

    const auto latest = ReadLatestEvents(*file.Open(), 2);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].Text, "four");
    EXPECT_EQ(latest[1].Text, "three");
    EXPECT_EQ(ReadLatestEvents(*file.Open(), 10).size(), 4u);
}

TEST_P(EventLoggerDatabase, DatabaseHostLogsToTheDatabaseAndTheConsole) {
    test::TTestHostDatabase file(GetParam());
    std::ostringstream console;
    TDatabaseHost host(file.Open(), std::make_shared<TConsoleEventLogger>(console));

    host.GetEventLogger()->Log("Connection refused", elkError, true, false);

    const auto lines = ReadEventLog(*host.GetDatabase());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "Connection refused");
    EXPECT_NE(console.str().find(" error ! Connection refused\n"), std::string::npos) << console.str();

    // A host given nullptr instead of a console logger still logs to the database, and the count
    // of 2 includes the earlier line.
    TDatabaseHost quiet(host.GetDatabase(), nullptr);
    quiet.GetEventLogger()->Log("no console", elkInformation, false, false);
    EXPECT_EQ(ReadEventLog(*host.GetDatabase()).size(), 2u);
}

// Two processes that take in the same notification at once: each has its own connection, and the key decides.
TEST_P(EventLoggerDatabase, ALineWithAKeyIsLoggedOnceAcrossConnectionsAndOnlyThenShownOnTheConsole) {
    test::TTestHostDatabase file(GetParam());
    std::ostringstream console;
    TDatabaseHost first(file.Open(), std::make_shared<TConsoleEventLogger>(console));
    TDatabaseHost second(file.Open(), nullptr);

    EXPECT_TRUE(first.GetEventLogger()->LogOnce("ela/notifications/N-1", "Abgelehnt", elkError, true, false));
    EXPECT_FALSE(
        second.GetEventLogger()->LogOnce("ela/notifications/N-1", "Abgelehnt", elkError, true, false));
    EXPECT_FALSE(
        first.GetEventLogger()->LogOnce("ela/notifications/N-1", "Abgelehnt", elkError, true, false));
    EXPECT_TRUE(
        second.GetEventLogger()->LogOnce("system/notifications/N-1", "System", elkInformation, true, false));
    first.GetEventLogger()->Log("Abgelehnt", elkError, true, false);

    const auto lines = ReadEventLog(*file.Open());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, "Abgelehnt");
    EXPECT_EQ(lines[1].Text, "System");
    EXPECT_EQ(lines[2].Text, "Abgelehnt") << "a line without key is always logged";
    const std::string shown = console.str();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

INSTANTIATE_TEST_SUITE_P(Backends, EventLoggerDatabase,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
