/*
 * Replaces each "{name}" with its value from the map, scanning left to right; unknown names, and
 * everything after a "{" that has no "}", are copied unchanged.
 */
#include "TextTemplate.hpp"

namespace hostapp {

std::string FillTemplate(const std::string& text, const TTemplateValues& values) {
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            filled += text.substr(at);
            break;
        }
        // The name runs to the first "}", so "{a{b}" looks up "a{b".
        const auto value = values.find(text.substr(open + 1, close - open - 1));
        filled += text.substr(at, open - at);
        filled += value == values.end() ? text.substr(open, close - open + 1) : value->second;
        at = close + 1;
    }
    return filled;
}

} // namespace hostapp
