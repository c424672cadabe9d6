/*
 * Builds and checks thirteen-digit GLNs: GlnWithCheckDigit appends the check digit that CheckDigit
 * computes over twelve digits, and IsValidGln recomputes it over the first twelve digits and
 * compares it with the last.
 */
#include "simcommon/Participants.hpp"

#include <algorithm>
#include <stdexcept>

namespace simcommon {

namespace {

bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// GS1 weights alternate 3 and 1 from the digit next to the check digit leftwards.
char CheckDigit(const std::string& twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < twelveDigits.size(); ++i) {
        const int digit = twelveDigits[i] - '0';
        // Even indices weigh 1 and odd ones 3, so the rightmost of the twelve digits gets 3.
        sum += (i % 2 == 0) ? digit : 3 * digit;
    }
    // For "123456789012" the sum is 92, which gives check digit 8; the outer % 10 turns a sum
    // ending in 0 into digit 0 rather than 10.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

} // namespace

std::string GlnWithCheckDigit(const std::string& twelveDigits) {
    if (twelveDigits.size() != 12 || !AllDigits(twelveDigits)) {
        throw std::invalid_argument("a GLN body has twelve digits: " + twelveDigits);
    }
    return twelveDigits + CheckDigit(twelveDigits);
}

bool IsValidGln(const std::string& text) {
    return text.size() == 13 && AllDigits(text) && CheckDigit(text.substr(0, 12)) == text.back();
}

} // namespace simcommon
