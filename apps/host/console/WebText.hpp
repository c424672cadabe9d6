#pragma once

#include "Language.hpp"
#include "SwissTime.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// The first of the browser's languages the console speaks, in the order of its Accept-Language weights;
// German when it names none of them.
TLanguage LanguageOf(std::string_view acceptLanguage);
// The language of one of the console's own tags ("de", "fr", "it", "en"); nothing for any other text.
std::optional<TLanguage> LanguageNamed(std::string_view tag);
// The language's tag for the page's lang attribute.
const char* LanguageTag(TLanguage language);

// A label of the console in the language; the key itself for a key without labels, so that a missing one
// shows rather than hides.
std::string Label(TLanguage language, std::string_view key);
// A label with values in its places: "{1}" is the first.
std::string Worded(TLanguage language, std::string_view key, const std::vector<std::string>& values);

} // namespace hostapp
