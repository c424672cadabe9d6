#pragma once

#include <cstddef>
#include <string>

namespace hostapp {

// A console user's password, kept only as a salted scrypt hash (WebUsers.hpp): "scrypt$N$r$p$salt$hash", salt
// and hash in hexadecimal.
std::string HashWebPassword(const std::string& password);
// Whether `password` is the one `stored` was made from; false for a stored text that is no such hash.
bool WebPasswordMatches(const std::string& stored, const std::string& password);

// Shorter passwords are refused: the console may be reached from the practice's network.
inline constexpr std::size_t ShortestWebPassword = 8;

} // namespace hostapp
