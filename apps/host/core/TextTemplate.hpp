#pragma once

#include <map>
#include <string>

namespace hostapp {

// A text's named values: "bill" for "{bill}", "1" for "{1}".
using TTemplateValues = std::map<std::string, std::string>;

// The template with every "{name}" replaced by the value of that name; a name without a value stays as it
// is, so that a missing value shows instead of vanishing.
std::string FillTemplate(const std::string& text, const TTemplateValues& values);

} // namespace hostapp
