#pragma once

#include "WebText.hpp"

#include <string>

namespace hostapp {

// A line of the host's log in the reader's language: the log keeps the host's English lines (scripts and
// support read them as they are), the console words those it knows and shows the others as they stand.
std::string WordedLogLine(const std::string& text, TLanguage language);

} // namespace hostapp
