#pragma once

#include "BoxAccountSetup.hpp"
#include "HostProgramFixture.hpp"
#include "boxsim/BoxsimProcess.hpp"

#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hostapp::test {

// The host program configured for a running simulator, as the README tells a practice to do it.
class TInvoiceRoad : public THostProgramTest {
protected:
    void SetUp() override {
        THostProgramTest::SetUp();
        FPki = std::make_unique<boxsim::test::TPki>(FScratch);
        FBox =
            std::make_unique<boxsim::test::TBoxsim>(*FPki, std::vector<std::string>{"--participants", "8"});
        // Passwords go in on standard input; the other steps read none.
        const std::string password = std::string(boxsim::test::TBoxsim::Password) + "\n";
        const std::string pfxPassword = std::string(boxsim::test::TPki::ClientPassword) + "\n";
        const std::vector<std::pair<std::string, std::vector<std::string>>> setup{
            {"", {"init"}},
            {"", {"settings", "set", "Mode", "MediDataBox"}},
            {"", {"settings", "set", "BaseURL", FBox->BaseUrl()}},
            {"", {"settings", "set", "MediDataUsername", boxsim::test::TBoxsim::Username}},
            {password, {"settings", "set", "MediDataPassword", "-"}},
            {"", {"settings", "set", "ClientID", boxsim::test::TBoxsim::ClientId}},
            {"", {"settings", "set", "SenderEan", "7601000099990"}},
            {"", {"settings", "set", "RetrMessages", "true"}},
            {pfxPassword, {"cert", "import", FPki->ClientPfx(), "--password-stdin"}},
            {"", {"cert", "trust", FPki->Ca()}},
        };
        for (const auto& [input, command] : setup) {
            const host::test::TCommandRun run = RunWithInput(input, command);
            ASSERT_EQ(run.ExitCode, 0) << command[0] << ": " << run.Err;
        }
    }

    std::string Invoice(const std::string& name, const std::string& receiver) {
        const std::string path = FDirectory + "/" + name;
        boxsim::test::WriteFile(path, boxsim::test::InvoiceFixture(receiver));
        return path;
    }

    // Sends bill 4711 to the accepting insurer and takes in its answer: item 1 is the invoice sent, item 2
    // the response received, whose body is the rendered page.
    void ReceiveResponse() {
        ASSERT_EQ(Run({"bills", "add", "--number", "4711"}).ExitCode, 0);
        const host::test::TCommandRun sent =
            Run({"send", Invoice("4711.xml", AcceptingInsurer), "--to", AcceptingInsurer, "--bill", "4711"});
        ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
        Run({"poll"});
        Run({"poll"});
        const host::test::TCommandRun retrieved = Run({"retrieve"});
        ASSERT_EQ(retrieved.ExitCode, 0) << retrieved.Err;
        ASSERT_THAT(retrieved.Out, testing::HasSubstr("item 2: "));
    }

    host::test::TTempDir FScratch;
    std::unique_ptr<boxsim::test::TPki> FPki;
    std::unique_ptr<boxsim::test::TBoxsim> FBox;
};

} // namespace hostapp::test
