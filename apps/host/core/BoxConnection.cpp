/*
 * Runs the connection check the session's data module publishes as the action "CheckBoxConnection"
 * and returns its text, raising when the module publishes none.
 */
#include "BoxConnection.hpp"

#include "host/core/Exception.hpp"

namespace hostapp {

std::string CheckBoxConnection(THostSession& session) {
    const auto* check = session.DataModule().FindPublishedAction("CheckBoxConnection");
    if (check == nullptr) {
        throw host::Exception("The module offers no connection check");
    }
    return (*check)();
}

} // namespace hostapp
