/*
 * Formats clock times as text or numbers. IsoTimestamp renders a time point in local time with a
 * colon-separated zone offset, IsoNow applies it to the current time, and UnixSeconds gives the
 * whole seconds since the epoch.
 */
#include "simcommon/TimeText.hpp"

#include <ctime>

namespace simcommon {

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // The format writes 24 characters, such as 2024-03-01T14:05:09+0100, so 40 bytes leave room;
    // localtime_r supplies the local fields and the offset that %z prints.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string result(text, length);
    // strftime writes the offset as +hhmm; ISO 8601's extended form wants +hh:mm.
    result.insert(result.size() - 2, 1, ':');
    return result;
}

std::string IsoNow() {
    return IsoTimestamp(std::chrono::system_clock::now());
}

long long UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace simcommon
