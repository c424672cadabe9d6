#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>

namespace hostapp {

// Slows down guessing passwords without letting a guesser lock out anyone else. Wrong passwords count per
// client address and user name: after five in a row, each further try of that user from that address must
// wait, twice as long after each further wrong one (2 s, 4 s, ... up to five minutes), whatever the password
// it brings. Wrong passwords from one address also count together, whatever the user name, with more tries
// free, so that an address cannot guess through many names. The right password ends both counts of its
// address. A try from another address is never held up by them. Not safe from several threads: the console
// checks logins one at a time.
class TLoginThrottle {
public:
    using TClock = std::chrono::steady_clock;

    // How long the next try of `user` from `address` must still wait; zero when it may go ahead.
    TClock::duration Wait(const std::string& address, const std::string& user, TClock::time_point now) const;
    void Failed(const std::string& address, const std::string& user, TClock::time_point now);
    void Succeeded(const std::string& address, const std::string& user);

    static constexpr int FreeTries = 5;
    static constexpr int FreeTriesPerAddress = 20;
    // Counts whose last wrong password is older than this are forgotten, so that the memory stays bounded.
    static constexpr std::chrono::hours Memory{1};

private:
    struct TCount {
        int Failures = 0;
        TClock::time_point NextTry{};
        TClock::time_point LastFailure{};
    };
    static void Count(TCount& count, int freeTries, TClock::time_point now);
    void Forget(TClock::time_point now);

    std::map<std::pair<std::string, std::string>, TCount> FByUser;
    std::map<std::string, TCount> FByAddress;
};

} // namespace hostapp
