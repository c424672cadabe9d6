#pragma once

#include "TestSupport.hpp"

#include <boost/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

namespace boxsim::test {

// What one run of a program left behind.
struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end with its output in files of `scratch`.
TRunResult Run(const std::vector<std::string>& argv, const host::test::TTempDir& scratch);

// A PKI folder written once by the simulator's own pki command.
struct TPki {
    static constexpr const char* ClientPassword = "client secret";
    // `options` go to the pki command as they are ("--legacy").
    explicit TPki(const host::test::TTempDir& scratch, const std::string& name = "pki",
                  const std::vector<std::string>& options = {});
    std::string Folder;
    std::string Ca() const { return Folder + "/ca.pem"; }
    std::string ClientPfx() const { return Folder + "/client.pfx"; }
};

// A running medidata-boxsim serve, stopped with SIGTERM when the object goes; the exit status of that stop is
// kept for the test to check.
class TBoxsim {
public:
    static constexpr const char* Username = "praxis";
    static constexpr const char* Password = "geheim";
    static constexpr const char* ClientId = "client-4711";

    TBoxsim(const TPki& pki, const std::vector<std::string>& extraArguments = {});
    ~TBoxsim();
    TBoxsim(const TBoxsim&) = delete;
    TBoxsim& operator=(const TBoxsim&) = delete;

    const std::string& BaseUrl() const noexcept { return FBaseUrl; }       // https://127.0.0.1:PORT/md/
    const std::string& ControlUrl() const noexcept { return FControlUrl; } // http://127.0.0.1:PORT/
    // Sends SIGTERM and waits; the exit code of the simulator.
    int Stop();

private:
    pid_t FPid = -1;
    std::string FBaseUrl;
    std::string FControlUrl;
};

std::string ProgramPath();
std::string FixturePath(const std::string& name);
// An invoice request fixture with its placeholder "RECEIVER" replaced by the receiver's GLN.
std::string InvoiceFixture(const std::string& receiver, const std::string& fixture = "invoice450.xml");
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

} // namespace boxsim::test
