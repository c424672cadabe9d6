#pragma once

#include "HostSession.hpp"

#include <string>

namespace hostapp {

// One request to the MediData Box with the stored settings and certificate, through the module: what the Box
// answered ("ok: URL answered 200"); raises saying what failed.
std::string CheckBoxConnection(THostSession& session);

} // namespace hostapp
