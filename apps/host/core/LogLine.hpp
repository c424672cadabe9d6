#pragma once

#include "host/log/EventLogger.hpp"

#include <string>

namespace hostapp {

// One line of what an operation did, for the event log and the journal, with its kind (information, warning,
// error).
struct TLogLine {
    std::string Text;
    int Kind = host::elkInformation;
};

} // namespace hostapp
