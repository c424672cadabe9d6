#include "BoxProviderSupport.hpp"
#include "host/core/Clock.hpp"

#include <functional>
#include <gmock/gmock.h>

namespace medidata::test {
namespace {

using host::test::TScriptedTlsServer;
using testing::HasSubstr;

const std::string OneParticipant = R"([{"glnReceiver":"7601003000115","name":"Kasse"}])";

class BoxConnection : public TBoxProviderFixture {
protected:
    void ConnectTo(const TScriptedTlsServer& server) { FModule->SetMediDataBaseURL(server.Url("/md/")); }
};

TEST_P(BoxConnection, ANewInstanceReadsNoSettingAndSendsNothing) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    ConnectTo(server);
    const auto statements = FDatabase->StatementCount();
    const TMediDataBoxProviderComInstance& instance = Instance();
    EXPECT_EQ(FDatabase->StatementCount(), statements);
    EXPECT_FALSE(instance.Connected());
    EXPECT_EQ(instance.PartnerList().Count(), 0);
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
    Instance().ConnectBox();
    std::size_t loads = 1;
    ASSERT_TRUE(server.WaitForFinishedConnections(loads));
    for (const TSnapshotStep& step : steps) {
        step.Change(*FModule, server);
        if (step.Reloads) {
            // The certificate password is not part of the snapshot; the sessions of a reload still need it.
            FModule->SetMediDataCertPassword(host::test::TTestPki::Shared().ClientPfxPassword);
        }
        Instance().ConnectBox();
        loads += step.Reloads ? 1 : 0;
        EXPECT_EQ(server.AcceptedConnections(), loads) << step.What;
        EXPECT_TRUE(Instance().Connected()) << step.What;
    }
    ASSERT_TRUE(server.WaitForFinishedConnections(loads));
    const std::string lastHead = server.Head(loads - 1);
    EXPECT_EQ(RequestLine(lastHead), "GET /box/ela/participants?limit=1000 HTTP/1.1");
    EXPECT_THAT(lastHead, HasSubstr("X-CLIENT-ID: client-4712\r\n"));
    EXPECT_THAT(lastHead, HasSubstr("Accept: application/json\r\n"));
    EXPECT_EQ(Instance().PartnerList().Count(), 1);
}

TEST_P(BoxConnection, TheNextSessionUsesTheCertificatePasswordAsItIsNow) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    ConnectTo(server);
    Instance().ConnectBox();
    FModule->SetMediDataCertPassword("not the password");
    Instance().ConnectBox();
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    const auto session = Instance().CreateMediDataHTTP();
    try {
        session->Get("ela/participants");
        FAIL() << "a session with the wrong certificate password connected";
    } catch (const host::Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("password"));
        EXPECT_THAT(error.Message(), testing::Not(HasSubstr("not the password")));
    }
}

TEST_P(BoxConnection, AnEmptyBaseUrlNeverConnectsButIsTakenIntoTheSnapshot) {
    TScriptedTlsServer server({ParticipantPage(OneParticipant)});
    FModule->SetMediDataBaseURL("");
    Instance().ConnectBox();
    Instance().ConnectBox();
    EXPECT_FALSE(Instance().Connected());
    EXPECT_EQ(server.AcceptedConnections(), 0u);

    ConnectTo(server);
    Instance().ConnectBox();
    EXPECT_TRUE(Instance().Connected());
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

// A directory that failed to load must not make a valid receiver be refused for the rest of the day.
TEST_P(BoxConnection, AFailedLoadIsRepeatedByTheNextOperationWhileTheLastCompleteDirectoryServes) {
    const std::string refusal = R"({"errors":[{"internalMessage":"directory down","userMessage":"later"}]})";
    TScriptedTlsServer server(
        {ParticipantPage(OneParticipant),
         {host::test::ReadHead(), host::test::Send(JsonAnswer(refusal, {}, "503 Busy"))},
         ParticipantPage(OneParticipant)});
    ConnectTo(server);
    Instance().ConnectBox();
    ASSERT_EQ(Instance().PartnerList().Count(), 1);
    const std::string known(Instance().PartnerList().Items(0)->at("glnReceiver").as_string());

    FModule->SetMediDataClientID("client-4712");
    try {
        Instance().ConnectBox();
        FAIL() << "the refused directory was taken";
    } catch (const EMediPortException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("directory down"));
        EXPECT_THAT(error.Message(), HasSubstr("\r\nURL: " + server.Url("/md/ela/participants?limit=1000")));
    }
    EXPECT_FALSE(Instance().Connected());
    EXPECT_TRUE(Instance().IsKnownPartnerGLN(known));

    Instance().ConnectBox();
    EXPECT_EQ(server.AcceptedConnections(), 3u);
    EXPECT_TRUE(Instance().Connected());
    EXPECT_EQ(Instance().PartnerList().Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, BoxConnection, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

} // namespace
} // namespace medidata::test
