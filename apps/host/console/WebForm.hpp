#pragma once

#include <map>
#include <optional>
#include <string>

namespace hostapp {

// The fields of a submitted form, by name (the last of a name wins), from an
// application/x-www-form-urlencoded body or a query.
std::map<std::string, std::string> FormFields(const std::string& encoded);

// A multipart/form-data body's fields; a file field's value is the file's bytes. Nothing when the body is
// not such a form of the boundary the content type names.
std::optional<std::map<std::string, std::string>> MultipartFields(const std::string& contentType,
                                                                  const std::string& body);

// The value of one cookie of a Cookie header.
std::string CookieValue(const std::string& header, const std::string& name);

} // namespace hostapp
