#pragma once

#include <string>

// What makes a setting's value one that cannot work. Each returns what is wrong, or empty text when the value
// can be used; an empty value means "not configured" and passes. The configuration tools refuse such a value
// when it is set; the provider refuses one stored before at the moment it would use it.
namespace medidata {

// The Box is reached over HTTPS only: its password goes out with every request.
std::string BaseURLProblem(const std::string& url);
// A GLN (EAN-13): thirteen digits whose last is the check digit of the others.
std::string GlnProblem(const std::string& gln);

// Raises EMediPortException naming the setting when its stored value cannot be used.
void CheckStoredSetting(const char* key, const std::string& problem);

} // namespace medidata
