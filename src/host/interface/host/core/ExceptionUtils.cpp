/*
 * Sends failures that nobody else reports to a display that can be replaced; one mutex guards the
 * display and every Show call, so messages go out one at a time.
 */
#include "host/core/ExceptionUtils.hpp"

#include <iostream>
#include <mutex>

namespace host {

namespace {

std::mutex GDisplayMutex;
TTesselExceptionUtils::TDisplay GDisplay;

} // namespace

void TTesselExceptionUtils::Show(const std::exception& error) {
    const std::lock_guard lock(GDisplayMutex);
    if (GDisplay) {
        // The display runs while the lock is held, so it is called by one thread at a time and
        // must not call Show or SetDisplay itself.
        GDisplay(error.what());
    } else {
        std::cerr << "Error: " << error.what() << '\n';
    }
}

void TTesselExceptionUtils::SetDisplay(TDisplay display) {
    const std::lock_guard lock(GDisplayMutex);
    GDisplay = std::move(display);
}

} // namespace host
