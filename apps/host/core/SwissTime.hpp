#pragma once

#include "host/core/Clock.hpp"

#include <string>

namespace hostapp {

// A moment as the Swiss write it, "13.12.2026 08:05", in Swiss time (Europe/Zurich, summer time included)
// whatever the server's own zone.
std::string SwissDateTime(host::TDateTime moment);
// The same from the host's ISO 8601 text; a date without a time as "13.12.2026"; other text as it is.
std::string SwissDateTime(const std::string& iso8601);
// The calendar day of a moment in Swiss time, "13.12.2026".
std::string SwissDate(host::TDateTime moment);
// The same day as ISO 8601 writes it, "2026-12-13", for comparing with a date a form gives.
std::string SwissIsoDate(host::TDateTime moment);

} // namespace hostapp
