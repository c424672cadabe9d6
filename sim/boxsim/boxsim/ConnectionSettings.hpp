#pragma once

#include "boxsim/Faults.hpp"

#include <chrono>
#include <cstddef>
#include <vector>

namespace boxsim {

// How one port serves its connections.
struct TConnectionSettings {
    std::size_t MaxBodyBytes = 0;
    bool RejectExpect = false;
    bool IgnoreExpect = false;
    std::vector<unsigned> InterimStatuses{}; // sent before every final answer to an HTTP/1.1 client
    TFaults* Faults = nullptr;               // null: answers go out untouched
};

inline constexpr std::chrono::seconds IdleTimeout{60};

} // namespace boxsim
