/*
 * Tests how the Box provider instance loads the participant directory from a scripted TLS server.
 * It covers when ConnectBox loads the directory, when a new instance reuses the one stored on the
 * database, how failed loads are retried after a growing delay, how long a stale directory still
 * checks receivers, and how an explicit load reports failure. Each server plays a list of scripted
 * pages and counts accepted connections, so that count tells how many loads took place.
 * TScopedClockOverride and SetClockOverride move the clock to simulate days and delays, and
 * FInstance.reset() makes the next Instance() call build a fresh instance, as a new process would.
 */
#include "BoxProviderSupport.hpp"
#include "host/core/Clock.hpp"
#include "host/log/DatabaseEventLogger.hpp"

#include <functional>
#include <gmock/gmock.h>

namespace medidata::test {
namespace {

using host::test::TScriptedTlsServer;
using testing::HasSubstr;

// One directory page with a single participant.
const std::string OneParticipant = R"([{"glnReceiver":"7601003000115","name":"Kasse"}])";

class BoxConnection : public TBoxProviderFixture {
protected:
    // Points the module at the server under the /md/ path, below which the directory request goes.
    void ConnectTo(const TScriptedTlsServer& server) { FModule->SetMediDataBaseURL(server.Url("/md/")); }
};

TEST_P(BoxConnection, ANewInstanceReadsNoSettingAndSendsNothing) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    ConnectTo(server);
    // Counted before Instance(), so creating the instance is shown to issue no statement.
    const auto statements = FDatabase->StatementCount();
    const TMediDataBoxProviderComInstance& instance = Instance();
    EXPECT_EQ(FDatabase->StatementCount(), statements);
    EXPECT_FALSE(instance.Connected());
    EXPECT_EQ(instance.PartnerList().Count(), 0);
    // No connection means creating the instance loaded nothing.
    EXPECT_EQ(server.AcceptedConnections(), 0u);
}

// Each step changes one thing and says whether the next connect must load the directory again.
struct TSnapshotStep {
    const char* What;
    std::function<void(TdmMediPortMain&, const TScriptedTlsServer&)> Change;
    bool Reloads;
};

TEST_P(BoxConnection, TheDirectoryIsLoadedAgainOnlyForANewSnapshotSettingOrANewDay) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    ConnectTo(server);
    // Starting at 08:00 puts the later steps on either side of midnight: 8 + 15 hours is 23:00,
    // and 8 + 16 hours is midnight of the next day.
    const host::TDateTime morning = host::Today() + std::chrono::hours(8);
    host::TScopedClockOverride clock(morning);

    const std::vector<TSnapshotStep> steps{
        {"nothing", [](auto&, auto&) {}, false},
        {"certificate release", [](auto& module, auto&) { module.SetMediDataCertRelease(2); }, true},
        {"client id", [](auto& module, auto&) { module.SetMediDataClientID("client-4712"); }, true},
        {"user name", [](auto& module, auto&) { module.SetMediDataUsername("praxis2"); }, true},
        {"password", [](auto& module, auto&) { module.SetMediDataPassword("anders"); }, true},
        {"base URL", [](auto& module, auto& box) { module.SetMediDataBaseURL(box.Url("/box")); }, true},
        {"certificate password", [](auto& module, auto&) { module.SetMediDataCertPassword("other"); }, false},
        {"later the same day",
         [&](auto&, auto&) { host::SetClockOverride(morning + std::chrono::hours(15)); }, false},
        {"after midnight", [&](auto&, auto&) { host::SetClockOverride(morning + std::chrono::hours(16)); },
         true},
    };
    // The first connect loads once; each later step adds a load only when its Reloads flag says
    // so.
    Instance().ConnectBox();
    std::size_t loads = 1;
    // Waits until that load's connection has finished before the changes begin.
    ASSERT_TRUE(server.WaitForFinishedConnections(loads));
    for (const TSnapshotStep& step : steps) {
        step.Change(*FModule, server);
        if (step.Reloads) {
            // The certificate password is not part of the snapshot; the sessions of a reload still need it.
            FModule->SetMediDataCertPassword(host::test::TTestPki::Shared().ClientPfxPassword);
        }
        Instance().ConnectBox();
        loads += step.Reloads ? 1 : 0;
        // The connection count must equal 1 plus the Reloads flags of the steps so far.
        EXPECT_EQ(server.AcceptedConnections(), loads) << step.What;
        EXPECT_TRUE(Instance().Connected()) << step.What;
    }
    ASSERT_TRUE(server.WaitForFinishedConnections(loads));
    // The last load came after the base URL moved to /box and the client id became client-4712, so
    // its request shows both.
    const std::string lastHead = server.Head(loads - 1);
    // The path is joined to /box with one separator, and the directory is asked for with limit
    // 1000.
    EXPECT_EQ(RequestLine(lastHead), "GET /box/ela/participants?limit=1000 HTTP/1.1");
    EXPECT_THAT(lastHead, HasSubstr("X-CLIENT-ID: client-4712\r\n"));
    EXPECT_THAT(lastHead, HasSubstr("Accept: application/json\r\n"));
    EXPECT_EQ(Instance().PartnerList().Count(), 1);
}

TEST_P(BoxConnection, TheNextSessionUsesTheCertificatePasswordAsItIsNow) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    ConnectTo(server);
    Instance().ConnectBox();
    // A changed certificate password is not part of the snapshot, so this connect does not reload.
    FModule->SetMediDataCertPassword("not the password");
    Instance().ConnectBox();
    // Still only the first load.
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    // A session made now must take up the new, wrong password and fail.
    const auto session = Instance().CreateMediDataHTTP();
    try {
        session->Get("ela/participants");
        FAIL() << "a session with the wrong certificate password connected";
    } catch (const host::Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("password"));
        // The message names the password problem but must not contain the password itself.
        EXPECT_THAT(error.Message(), testing::Not(HasSubstr("not the password")));
    }
}

TEST_P(BoxConnection, AnEmptyBaseUrlNeverConnectsButIsTakenIntoTheSnapshot) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    // With no base URL, connecting makes no request.
    FModule->SetMediDataBaseURL("");
    Instance().ConnectBox();
    Instance().ConnectBox();
    EXPECT_FALSE(Instance().Connected());
    EXPECT_EQ(server.AcceptedConnections(), 0u);

    // Setting the URL changes the snapshot, so the next connect loads.
    ConnectTo(server);
    Instance().ConnectBox();
    EXPECT_TRUE(Instance().Connected());
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

// A page of the directory that the Box refuses, as it does while its directory is out of reach.
host::test::TScript RefusedPage() {
    // An error body whose internalMessage the warnings and exceptions are expected to quote.
    const std::string refusal = R"({"errors":[{"internalMessage":"directory down","userMessage":"later"}]})";
    // Reads the request head, then answers 503 with the JSON refusal.
    return {host::test::ReadHead(), host::test::Send(JsonAnswer(refusal, {}, "503 Busy"))};
}

const std::string TwoParticipants =
    R"([{"glnReceiver":"7601003000115","name":"Kasse"},{"glnReceiver":"7601003000122","name":"Andere"}])";
const std::string Stranger = "7601000000999";

// Each step starts a new instance, as a new process of the host does, and says whether it must load the
// directory from the Box or may take the one stored before.
struct TNewProcessStep {
    const char* What;
    std::function<void(TdmMediPortMain&)> Change;
    bool Loads;
};

TEST_P(BoxConnection, ANewInstanceTakesTheDirectoryStoredTodayWithTheSameSettings) {
    // Four pages for four loads: the initial one plus three steps that load. The last page has one
    // participant so that the final directory can be told apart.
    TScriptedTlsServer server({ParticipantPage(TwoParticipants), ParticipantPage(TwoParticipants),
                               ParticipantPage(TwoParticipants), ParticipantPage(OneParticipant)});
    ConnectTo(server);
    const host::TDateTime morning = host::Today() + std::chrono::hours(8);
    host::TScopedClockOverride clock(morning);
    Instance().ConnectBox();
    ASSERT_EQ(server.AcceptedConnections(), 1u);

    const std::vector<TNewProcessStep> steps{
        {"the same settings later the same day",
         [&](auto&) { host::SetClockOverride(morning + std::chrono::hours(6)); }, false},
        {"another client id", [](auto& module) { module.SetMediDataClientID("client-4712"); }, true},
        {"the client id of the last load", [](auto&) {}, false},
        {"another password", [](auto& module) { module.SetMediDataPassword("anders"); }, true},
        {"the next day", [&](auto&) { host::SetClockOverride(morning + std::chrono::hours(24)); }, true},
    };
    std::size_t loads = 1;
    for (const TNewProcessStep& step : steps) {
        step.Change(*FModule);
        // A fresh instance that should take the stored directory when the settings and the day
        // match those of the last load.
        FInstance.reset();
        Instance().ConnectBox();
        // "The client id of the last load" changes nothing, but client-4712 is still set and
        // matches the load that step two made, so no load is expected.
        loads += step.Loads ? 1 : 0;
        EXPECT_EQ(server.AcceptedConnections(), loads) << step.What;
        EXPECT_TRUE(Instance().Connected()) << step.What;
        // A reused directory must be the stored two-participant one and check receivers against
        // it.
        if (!step.Loads) {
            EXPECT_EQ(Instance().PartnerList().Count(), 2) << step.What;
            EXPECT_NO_THROW(Instance().CheckReceiverGLN("7601003000122")) << step.What;
            EXPECT_THROW(Instance().CheckReceiverGLN(Stranger), EMediPortAbortException) << step.What;
        }
    }
    // The next-day load took the fourth page.
    EXPECT_EQ(Instance().PartnerList().Count(), 1) << "the last load's directory";
}

// A directory that fails to load stops no operation: the last complete one checks the receivers, and the Box
// is asked again only after a delay that grows, by this instance and by any other on the same database.
TEST_P(BoxConnection, AFailedLoadStopsNothingAndIsTriedAgainAfterAGrowingDelay) {
    TScriptedTlsServer server(
        {ParticipantPage(OneParticipant), RefusedPage(), RefusedPage(), ParticipantPage(TwoParticipants)});
    ConnectTo(server);
    // 32 hours after today's midnight is 08:00 tomorrow. The first load runs 24 hours earlier, at
    // 08:00 today, so the failure falls on the next day.
    const host::TDateTime failed = host::Today() + std::chrono::hours(32);
    host::TScopedClockOverride clock(failed - std::chrono::hours(24));
    Instance().ConnectBox();
    ASSERT_EQ(server.AcceptedConnections(), 1u);
    // A receiver from the loaded directory, which must stay accepted while loads fail.
    const std::string known(Instance().PartnerList().Items(0)->at("glnReceiver").as_string());

    struct TMoment {
        const char* What;
        std::chrono::seconds After; // since the first failure
        bool NewInstance;
        std::size_t Connections;
    };
    // The first failure is connection 2. Within the first 60 seconds nothing is tried, not even by
    // a new instance. At 61 s a second try fails as connection 3, and the delay doubles to 120 s.
    // At 121 s, 60 s after that failure, nothing is tried, and at 182 s, 121 s after it, the
    // fourth page loads.
    const std::vector<TMoment> moments{
        {"the first operation of the next day: the load fails", std::chrono::seconds(0), false, 2},
        {"half a minute later", std::chrono::seconds(30), false, 2},
        {"another process half a minute later", std::chrono::seconds(30), true, 2},
        {"a minute later: tried again, fails again", std::chrono::seconds(61), false, 3},
        {"two minutes later: the delay has doubled", std::chrono::seconds(121), true, 3},
        {"the doubled delay is over: loaded", std::chrono::seconds(182), false, 4},
    };
    for (const TMoment& moment : moments) {
        host::SetClockOverride(failed + moment.After);
        if (moment.NewInstance) {
            // A new instance must also wait out the delay that an earlier one started.
            FInstance.reset();
        }
        EXPECT_NO_THROW(Instance().ConnectBox()) << moment.What;
        EXPECT_EQ(server.AcceptedConnections(), moment.Connections) << moment.What;
        EXPECT_TRUE(Instance().Connected()) << moment.What;
        EXPECT_NO_THROW(Instance().CheckReceiverGLN(known)) << moment.What;
        EXPECT_THROW(Instance().CheckReceiverGLN(Stranger), EMediPortAbortException) << moment.What;
    }
    // The last, successful load replaced the directory with the two-participant one.
    EXPECT_EQ(Instance().PartnerList().Count(), 2);

    std::vector<std::string> warnings;
    for (const host::TEventLogLine& line : host::ReadEventLog(*FDatabase)) {
        if (line.Kind == host::elkWarning) {
            warnings.push_back(line.Text);
        }
    }
    // One warning per failed load, two in all.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[0], HasSubstr("The participant directory could not be loaded; the one loaded "));
    EXPECT_THAT(warnings[0], HasSubstr("directory down"));
    // The warning ends with the request URL after a CR LF.
    EXPECT_THAT(warnings[0], HasSubstr("\r\nURL: " + server.Url("/md/ela/participants?limit=1000")));
}

// While the directory cannot be loaded, the last complete one serves for a week; after that no receiver is
// refused for a directory nobody could renew, and the Box decides.
TEST_P(BoxConnection, ALastDirectoryOlderThanAWeekChecksNoReceiver) {
    const host::TDateTime loaded = host::Today() + std::chrono::hours(8);
    // Seven days less a minute is still inside the week; eight days is past it.
    for (const int days : {7, 8}) {
        TScriptedTlsServer server({ParticipantPage(OneParticipant), RefusedPage()});
        ConnectTo(server);
        host::TScopedClockOverride clock(loaded);
        FInstance.reset();
        Instance().ConnectBox();
        // The second load is refused, so the stored first directory is the one that checks
        // receivers.
        host::SetClockOverride(loaded + std::chrono::hours(24 * days) -
                               std::chrono::minutes(days == 7 ? 1 : 0));
        FInstance.reset();
        Instance().ConnectBox();
        // Both the first load and the refused one reached the server.
        EXPECT_EQ(server.AcceptedConnections(), 2u) << days << " days";
        if (days <= 7) {
            EXPECT_THROW(Instance().CheckReceiverGLN(Stranger), EMediPortAbortException) << days << " days";
        } else {
            // Past a week, an unknown receiver is let through.
            EXPECT_NO_THROW(Instance().CheckReceiverGLN(Stranger)) << days << " days";
        }
    }
}

// The practice asked for the load: a failure is its answer.
TEST_P(BoxConnection, AnAskedForLoadThatFailsRaisesWithTheUrl) {
    TScriptedTlsServer server({RefusedPage()});
    ConnectTo(server);
    try {
        // An explicit load does not fall back to a stored directory; the refusal is raised.
        Instance().LoadParticipantDirectory();
        FAIL() << "the refused directory was taken";
    } catch (const EMediPortException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("directory down"));
        EXPECT_THAT(error.Message(), HasSubstr("\r\nURL: " + server.Url("/md/ela/participants?limit=1000")));
    }
}

// This suite runs on SQLite only.
INSTANTIATE_TEST_SUITE_P(Backends, BoxConnection, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
