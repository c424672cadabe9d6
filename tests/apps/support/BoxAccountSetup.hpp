#pragma once

#include "boxsim/BoxsimProcess.hpp"

#include <string>
#include <vector>

namespace hostapp::test {

// The simulator's generated participants: the first an insurer that accepts, the second one that rejects.
inline constexpr const char* AcceptingInsurer = "7601000000002";
inline constexpr const char* RejectingInsurer = "7601000000019";

// The host program's commands that set up a practice's Box account against the simulator and its test PKI:
// each a command line of its own, as a user types them after `init`.
inline std::vector<std::vector<std::string>> BoxAccountCommands(const boxsim::test::TPki& pki) {
    return {
        {"settings", "set", "Mode", "MediDataBox"},
        {"settings", "set", "MediDataUsername", boxsim::test::TBoxsim::Username},
        {"settings", "set", "MediDataPassword", boxsim::test::TBoxsim::Password},
        {"settings", "set", "ClientID", boxsim::test::TBoxsim::ClientId},
        {"settings", "set", "CertPassword", boxsim::test::TPki::ClientPassword},
        {"settings", "set", "SenderEan", "7601000099990"},
        {"settings", "set", "RetrMessages", "true"},
        {"cert", "import", pki.ClientPfx()},
        {"cert", "trust", pki.Ca()},
    };
}

} // namespace hostapp::test
