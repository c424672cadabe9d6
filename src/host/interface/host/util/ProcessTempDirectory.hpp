#pragma once

#include "host/core/Api.hpp"

#include <string>

namespace host {

// Creates a directory for the running process in `parent`, accessible by the owner only, named `prefix`, the
// process id, "-" and a unique ending ("medidata-cert-4711-Xa3b9Q"), and returns its path. First it removes
// the directories of the same prefix that processes no longer running left in `parent`: a process that was
// killed could not remove its own. Only directories of the current user are touched; those of running
// processes stay.
HOST_API std::string CreateProcessTempDirectory(const std::string& parent, const std::string& prefix);

} // namespace host
