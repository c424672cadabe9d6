#pragma once

#include <string>
#include <string_view>

namespace boxsim {

// The account the Box accepts. Comparisons take the same time whatever the mismatch, so that a client cannot
// guess a password byte by byte from the answer time.
class TCredentials {
public:
    TCredentials(const std::string& username, const std::string& password, std::string clientId);

    bool AuthorizationMatches(std::string_view header) const;
    bool ClientIdMatches(std::string_view header) const;

private:
    std::string FAuthorization; // "Basic " and the base64 of "user:password"
    std::string FClientId;
};

} // namespace boxsim
