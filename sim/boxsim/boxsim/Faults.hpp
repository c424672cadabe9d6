#pragma once

#include "boxsim/ServeOptions.hpp"

#include <chrono>
#include <random>

namespace boxsim {

// What goes wrong with one answer.
struct TFaultPlan {
    std::chrono::milliseconds Latency{0};
    bool ServerError = false;
    bool MalformedJson = false;
    bool Drop = false;
    std::chrono::milliseconds SlowPause{0};
    bool EmptySuccess = false;
    bool CutSuccess = false;
    bool DropAfterBody = false;
};

// Draws the faults of each answer from the run's shares; one generator for the whole run keeps a seeded run
// repeatable. A share of 0 draws nothing, so a new kind of fault leaves the sequence of the others alone.
class TFaults {
public:
    explicit TFaults(const TFaultOptions& options) : FOptions(options), FRandom(options.Seed) {}
    TFaultPlan Draw();

private:
    bool Happens(double share);

    TFaultOptions FOptions;
    std::mt19937 FRandom;
};

} // namespace boxsim
