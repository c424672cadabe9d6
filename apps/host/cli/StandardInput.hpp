#pragma once

#include <istream>
#include <string>

namespace hostapp {

// One line of `input` without its line end (LF or CR LF): how secrets reach the program without appearing
// among its arguments, where every user of the machine can read them. Raises host::Exception naming `what`
// when the input ends before a line starts.
std::string ReadSecretLine(std::istream& input, const std::string& what);

} // namespace hostapp
