#pragma once

#include "ModuleFixture.hpp"
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "box/_BoxProvider.hpp"
#include "boxsim/BoxsimProcess.hpp"
#include "host/log/EventLogger.hpp"
#include "host/net/TrustStore.hpp"

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace medidata::test {

// A JSON answer of the Box, with extra header lines ("Name: value\r\n") when given.
inline std::string JsonAnswer(const std::string& body, const std::string& extraHeaders = {},
                              const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

// One connection that reads a request and answers with a page of the participant directory.
inline host::test::TScript ParticipantPage(const std::string& body, const std::string& nextLink = {}) {
    const std::string link = nextLink.empty() ? std::string() : "Link: <" + nextLink + ">; rel=\"next\"\r\n";
    return {host::test::ReadHead(), host::test::Send(JsonAnswer(body, link))};
}

// The request line of a head: "GET /md/ela/participants?limit=1000 HTTP/1.1".
inline std::string RequestLine(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

// A data module configured for a Box at `baseURL` with the test PKI's client certificate, and a Box provider
// instance made by its provider item.
class TBoxProviderFixture : public TModuleFixtureOnBothBackends {
protected:
    void SetUp() override {
        TModuleFixtureOnBothBackends::SetUp();
        if (IsSkipped()) {
            return;
        }
        FModule = &CreateDataModule();
        FHost->GetDataStore()->Put(CertificateGUID, "", host::test::TTestPki::Shared().ClientPfxBytes);
        FModule->SetMediDataCertPassword(host::test::TTestPki::Shared().ClientPfxPassword);
        FModule->SetMediDataUsername("praxis");
        FModule->SetMediDataPassword("geheim");
        FModule->SetMediDataClientID("client-4711");
    }

    TMediDataBoxProviderComInstance& Instance() {
        if (!FInstance) {
            FInstance = std::make_unique<TMediDataBoxProviderComInstance>(
                FModule->CRMEDocumentCommunicationProviderClient->CommProviders(0));
        }
        return *FInstance;
    }

    const host::test::TTrustedTestCa FTrust;
    TdmMediPortMain* FModule = nullptr;
    std::unique_ptr<TMediDataBoxProviderComInstance> FInstance;
};

// A Box provider connected to a fresh simulator with a generated participant directory of eight: the first is
// an insurer that accepts, the second one that rejects, the third one that keeps invoices pending.
class TBoxsimProviderFixture : public TBoxProviderFixture {
protected:
    void SetUp() override {
        TBoxProviderFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        FBox =
            std::make_unique<boxsim::test::TBoxsim>(*FPki, std::vector<std::string>{"--participants", "8"});
        FHost->GetDataStore()->Put(CertificateGUID, "",
                                   host::BytesOf(boxsim::test::ReadFile(FPki->ClientPfx())));
        FModule->SetMediDataCertPassword(boxsim::test::TPki::ClientPassword);
        FModule->SetMediDataUsername(boxsim::test::TBoxsim::Username);
        FModule->SetMediDataPassword(boxsim::test::TBoxsim::Password);
        FModule->SetMediDataClientID(boxsim::test::TBoxsim::ClientId);
        FModule->SetMediDataBaseURL(FBox->BaseUrl());
        host::SetAdditionalTrustedCertificates(boxsim::test::ReadFile(FPki->Ca()));
        Instance().ConnectBox();
        ASSERT_GT(Instance().PartnerList().Count(), 2);
        for (int i = 0; i < Instance().PartnerList().Count(); ++i) {
            const TJsonObject& participant = *Instance().PartnerList().Items(i);
            FParticipantByName[std::string(participant.at("name").as_string())] =
                std::string(participant.at("glnReceiver").as_string());
        }
        FParticipant = Participant("Krankenkasse Helvetia 1");
    }

    std::string Participant(const std::string& name) const { return FParticipantByName.at(name); }

    static std::string Invoice(const std::string& receiver) { return boxsim::test::InvoiceFixture(receiver); }

    // An item to `receiver` (none when empty) with one attachment per entry of `metaValues`.
    static std::shared_ptr<host::TCommItemData>
    Item(const std::string& receiver, const std::vector<host::TNamedVariantList>& metaValues = {{}}) {
        auto item = std::make_shared<host::TCommItemData>();
        if (!receiver.empty()) {
            item->Recipients.Add().SetAddress(receiver);
        }
        for (std::size_t i = 0; i < metaValues.size(); ++i) {
            host::TAttachement& attachment = item->Attachements.Add();
            const std::string invoice = Invoice(receiver.empty() ? "2000000000008" : receiver);
            attachment.GetData().Write(invoice.data(), invoice.size());
            attachment.Reference = "R-" + std::to_string(i + 1);
            attachment.MetaValues = metaValues[i].Count() > 0 ? metaValues[i].ToBytes() : host::TBytes{};
        }
        return item;
    }

    // What the simulator took in, oldest first.
    boost::json::array Uploads() const { return ControlGet("uploads").as_array(); }

    boost::json::value ControlGet(const std::string& path) const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail " + host::test::ShellQuote(FBox->ControlUrl() + path));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return boost::json::parse(run.Out);
    }

    // Posts a JSON body to the control port and returns the answer.
    boost::json::value ControlPost(const std::string& method, const std::string& path,
                                   const std::string& body) const {
        const host::test::TCommandRun run = host::test::RunCommand(
            "curl --silent --fail -X " + method + " -H 'Content-Type: application/json' --data " +
            host::test::ShellQuote(body) + " " + host::test::ShellQuote(FBox->ControlUrl() + path));
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return boost::json::parse(run.Out);
    }

    host::test::TTempDir FScratch;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
    std::map<std::string, std::string> FParticipantByName;
    std::string FParticipant;
};

// Keeps every line the provider logs.
class TRecordingLogger : public host::ITesselEventLogger {
public:
    struct TLine {
        std::string Text;
        int Kind;
        bool Flag;
        bool SecondFlag;
    };
    void Log(const std::string& text, int kind, bool flag, bool secondFlag) override {
        const std::lock_guard lock(FMutex);
        Lines.push_back({text, kind, flag, secondFlag});
    }
    std::vector<TLine> Lines;

private:
    std::mutex FMutex;
};

} // namespace medidata::test
