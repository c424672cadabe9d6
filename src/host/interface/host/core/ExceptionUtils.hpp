#pragma once

#include "host/core/Api.hpp"

#include <exception>
#include <functional>
#include <string>

namespace host {

class HOST_API TTesselExceptionUtils {
public:
    using TDisplay = std::function<void(const std::string& message)>;

    // Shows a failure that has nobody else to report it to: the message goes to the display the host set, by
    // default to the standard error stream.
    static void Show(const std::exception& error);
    // Sets where Show puts messages; an empty display returns to the default.
    static void SetDisplay(TDisplay display);
};

} // namespace host
