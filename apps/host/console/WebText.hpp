#pragma once

#include "host/core/Clock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

enum class TLanguage { German, French, Italian, English };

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

// A date and time as the Swiss write it, "13.12.2026 08:05", from this host's ISO 8601 text; other text as
// it is.
std::string SwissDateTime(const std::string& iso8601);
std::string SwissDateTime(host::TDateTime moment);

} // namespace hostapp
