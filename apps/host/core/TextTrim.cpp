/*
 * Strips spaces, tabs and carriage returns from both ends; text that is empty or made only of
 * these gives an empty string.
 */
#include "TextTrim.hpp"

namespace hostapp {

std::string Trimmed(std::string_view text) {
    constexpr std::string_view Blanks = " \t\r";
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(Blanks) - first + 1));
}

} // namespace hostapp
