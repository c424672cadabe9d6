#pragma once

#include <string>
#include <string_view>

namespace hostapp {

// The text without the spaces, tabs and carriage returns around it (a header value, a line of a settings
// file written on Windows).
std::string Trimmed(std::string_view text);

} // namespace hostapp
