#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace hostapp {

// The token of the login form, made without keeping anything on the server: a visitor who has not logged in
// costs the console no memory and no row, however many come. The token is signed with a key of this process
// and bound to a random value the browser keeps in a cookie of its own; a page of another site can neither
// read that cookie nor make the browser send it (SameSite=Strict), so it cannot post a login in the person's
// browser. A token is good for `Validity` and until the process ends.
class TLoginForms {
public:
    using TClock = std::chrono::steady_clock;

    TLoginForms();

    // The token for the form shown to the browser whose login cookie holds `nonce`.
    std::string Token(const std::string& nonce, TClock::time_point now) const;
    bool Valid(const std::string& token, const std::string& nonce, TClock::time_point now) const;

    static constexpr std::chrono::hours Validity{2};

private:
    std::string Signature(const std::string& nonce, const std::string& expiry) const;

    std::vector<unsigned char> FKey;
};

} // namespace hostapp
