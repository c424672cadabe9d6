/*
 * Checks setting values and turns a stored value's problem into an error that says how to correct
 * it.
 */
#include "module/_MediPortSettingChecks.hpp"

#include "module/_MediPortExceptions.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

namespace medidata {

namespace {

constexpr std::size_t GlnLength = 13;

bool AllDigits(const std::string& text) {
    // Each char goes through unsigned char, because std::isdigit is undefined for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The GS1 check digit: the digits weighted 1, 3, 1, ... from the left, the sum completed to a multiple of 10.
int CheckDigitOf(const std::string& digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // Example: 123456789012 sums to 92, which gives 8, so 1234567890128 is valid; the outer % 10
    // turns a sum that is already a multiple of 10 into 0, not 10.
    return (10 - sum % 10) % 10;
}

} // namespace

std::string BaseURLProblem(const std::string& url) {
    if (url.empty()) {
        return {};
    }
    // Relative references fail to parse and get the example address.
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return "expected the address of the MediData Box, such as https://<your MediData Box>/md/";
    }
    if (parsed->scheme_id() != boost::urls::scheme::https) {
        return "the MediData Box is reached over https only, never " + std::string(parsed->scheme()) +
               ", since its password goes with every request";
    }
    if (parsed->encoded_host().empty()) {
        return "the address names no server";
    }
    if (parsed->has_userinfo()) {
        return "the address may not carry a user or password; they are the settings MediDataUsername and "
               "MediDataPassword";
    }
    return {};
}

std::string GlnProblem(const std::string& gln) {
    if (gln.empty()) {
        return {};
    }
    if (gln.size() != GlnLength || !AllDigits(gln)) {
        return "expected a GLN of 13 digits";
    }
    // This line is reached only with 13 digits, so the first twelve feed the check digit and the
    // last is compared as a number.
    if (CheckDigitOf(gln.substr(0, GlnLength - 1)) != gln.back() - '0') {
        return "the check digit of the GLN is wrong (a digit mistyped?)";
    }
    return {};
}

void CheckStoredSetting(const char* key, const std::string& problem) {
    if (!problem.empty()) {
        throw EMediPortException(std::string("The setting ") + key + " cannot be used: " + problem +
                                 ". Correct it with 'medidata-host settings set " + key + " ...'");
    }
}

} // namespace medidata
