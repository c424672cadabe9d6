#pragma once

#include "ModuleFixture.hpp"
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "box/_BoxProvider.hpp"

#include <memory>
#include <string>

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

} // namespace medidata::test
