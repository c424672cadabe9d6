#pragma once

#include "mediportsim/MediPortState.hpp"

#include <memory>

namespace mediportsim {

// Installs the simulator as the MediPort client: its mailbox, document and document collection classes become
// available by class identifier through the host's COM run time, all sharing `state`.
void RegisterMediPortSimulator(std::shared_ptr<TMediPortState> state);
void UnregisterMediPortSimulator();

} // namespace mediportsim
