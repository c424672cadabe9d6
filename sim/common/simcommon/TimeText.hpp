#pragma once

#include <chrono>
#include <string>

namespace simcommon {

// ISO 8601 in local time with its zone offset ("2024-03-01T14:05:09+01:00"), as the Box writes its times.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);
std::string IsoNow();

// Seconds since the epoch of the current time; invoice responses carry it as their timestamp.
long long UnixSeconds();

} // namespace simcommon
