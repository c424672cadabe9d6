#pragma once

#include "host/datastore/DataStore.hpp"

#include <optional>
#include <string>

namespace hostapp {

// The web console's password, kept only as a salted scrypt hash in the host's data store:
// "scrypt$N$r$p$salt$hash", salt and hash in hexadecimal.
std::string HashWebPassword(const std::string& password);
// Whether `password` is the one `stored` was made from; false for a stored text that is no such hash.
bool WebPasswordMatches(const std::string& stored, const std::string& password);

void StoreWebPassword(host::IDataStore& store, const std::string& hash);
// The stored hash; nothing when no password was set, and the console then lets nobody in.
std::optional<std::string> StoredWebPassword(host::IDataStore& store);

// Shorter passwords are refused: the console may be reached from the practice's network.
inline constexpr std::size_t ShortestWebPassword = 8;

} // namespace hostapp
