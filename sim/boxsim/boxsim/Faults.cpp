/*
 * Turns the run's configured shares into one fault plan per answer. Each flag is drawn from a
 * single mt19937 in a fixed order, so a seeded run repeats.
 */
#include "boxsim/Faults.hpp"

namespace boxsim {

bool TFaults::Happens(double share) {
    if (share <= 0) {
        return false;
    }
    return std::uniform_real_distribution<double>{0.0, 1.0}(FRandom) < share;
}

TFaultPlan TFaults::Draw() {
    TFaultPlan plan;
    plan.Latency = std::chrono::milliseconds{FOptions.LatencyMs};
    plan.ServerError = Happens(FOptions.ErrorShare);
    // A server error takes precedence over malformed JSON. When the error comes up, the second
    // draw is skipped and uses no random number. The same holds for an empty success over a cut
    // one.
    plan.MalformedJson = !plan.ServerError && Happens(FOptions.MalformedJsonShare);
    plan.Drop = Happens(FOptions.DropShare);
    plan.SlowPause = std::chrono::milliseconds{FOptions.SlowBodyMs};
    plan.EmptySuccess = Happens(FOptions.EmptySuccessShare);
    plan.CutSuccess = !plan.EmptySuccess && Happens(FOptions.CutSuccessShare);
    plan.DropAfterBody = Happens(FOptions.DropAfterBodyShare);
    return plan;
}

} // namespace boxsim
