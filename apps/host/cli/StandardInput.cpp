/*
 * Reads one line of a stream for a secret, drops a trailing carriage return, and fails when the
 * stream yields no line.
 */
#include "StandardInput.hpp"

#include "host/core/Exception.hpp"

namespace hostapp {

std::string ReadSecretLine(std::istream& input, const std::string& what) {
    std::string line;
    if (!std::getline(input, line)) {
        throw host::Exception("Standard input ended before " + what + " was given");
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace hostapp
