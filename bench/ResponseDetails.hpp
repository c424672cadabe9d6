#pragma once

#include "simcommon/RequestFacts.hpp"

#include <string>

namespace bench {

// What insurers' answers carry beyond the simulator's: the benchmark renders pages as full as a practice
// receives them.

// An accepted tiers-payant answer of version 5.0 lists the invoice's service lines, the last one reduced, and
// its balance owes the reduced total.
std::string WithServiceLines(const std::string& response, const simcommon::TRequestFacts& request);
// A rejection names a second error, one that points at a service line and the value it wanted.
std::string WithSecondError(const std::string& response);

} // namespace bench
