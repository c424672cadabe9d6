/*
 * Turns the OpenSSL error queue into a std::runtime_error, clearing the queue so that no stale
 * entry reaches a later step.
 */
#include "boxsim/OpenSslHandles.hpp"

#include <openssl/err.h>

namespace boxsim {

void ThrowOpenSslError(const std::string& step) {
    char detail[256] = "unknown error";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        ERR_error_string_n(code, detail, sizeof detail);
    }
    ERR_clear_error();
    throw std::runtime_error(step + ": " + detail);
}

} // namespace boxsim
