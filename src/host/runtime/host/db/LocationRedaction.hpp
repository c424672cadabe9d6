#pragma once

#include "host/core/Api.hpp"

#include <string>

// Database locations as messages show them. A location may carry a password: in a "postgresql://" URI's user
// information, as its "password" query parameter, or in a libpq "keyword=value" connection string.
namespace host::db {

// The location with each password it carries replaced by "***"; a location without one comes back unchanged.
HOST_API std::string RedactedLocation(const std::string& location);
// The text with every appearance of the location, and of each password it carries (as written and decoded),
// masked.
HOST_API std::string RedactedIn(std::string text, const std::string& location);

} // namespace host::db
