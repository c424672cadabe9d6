#pragma once

#include "WebPolicy.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace console_test {

// Header names in lower case, as HTTP compares them.
inline std::multimap<std::string, std::string>
HeaderMap(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::multimap<std::string, std::string> map;
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        map.emplace(lower, value);
    }
    return map;
}

// What a browser must be told of an answer under each policy: never any script; the console's pages and
// refusals never framed and never kept; the response document sandboxed and framed by the console alone;
// the style sheet kept for a while.
inline void ExpectPolicyHeaders(const std::multimap<std::string, std::string>& headers,
                                hostapp::TPagePolicy policy, const std::string& answer) {
    SCOPED_TRACE(answer);
    const auto single = [&](const std::string& name) {
        EXPECT_EQ(headers.count(name), 1u) << name;
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    };
    const std::string csp = single("content-security-policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("script-src"), std::string::npos) << csp;
    EXPECT_EQ(single("x-content-type-options"), "nosniff");
    EXPECT_EQ(single("referrer-policy"), "no-referrer");
    const std::string cache = single("cache-control");
    if (policy == hostapp::TPagePolicy::Response) {
        EXPECT_NE(csp.find("sandbox"), std::string::npos) << csp;
        EXPECT_NE(csp.find("frame-ancestors 'self'"), std::string::npos) << csp;
        EXPECT_EQ(headers.count("x-frame-options"), 0u) << "the console's page frames the response";
    } else {
        EXPECT_EQ(csp.find("sandbox"), std::string::npos) << csp;
        EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
        EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
        EXPECT_EQ(single("x-frame-options"), "DENY");
    }
    if (policy == hostapp::TPagePolicy::StyleSheet) {
        EXPECT_NE(cache.find("max-age="), std::string::npos) << cache;
    } else {
        EXPECT_EQ(cache, "no-store");
    }
}

} // namespace console_test
