#pragma once

#include "boxsim/ServeOptions.hpp"

#include <ostream>

namespace boxsim {

// Runs the simulator until SIGINT or SIGTERM. Writes "listening on https://..." and "control on http://..."
// to `out` as its first two lines once both ports accept connections.
void Serve(const TServeOptions& options, std::ostream& out);

} // namespace boxsim
