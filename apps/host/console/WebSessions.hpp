#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace hostapp {

// A visitor of the console: the token every form of theirs must carry, and whether they logged in.
struct TWebSession {
    std::string CsrfToken;
    bool LoggedIn = false;
    std::chrono::steady_clock::time_point LastSeen;
};

// The console's sessions, in memory only: a restart logs everyone out. Ids and tokens are 32 random bytes;
// a session unused for `idle` ends, and the oldest go when there are too many, so that a flood of visitors
// cannot fill the memory. Safe to use from several threads.
class TWebSessions {
public:
    explicit TWebSessions(std::chrono::minutes idle = std::chrono::minutes(60));

    // The live session of that id, touched; nothing for an unknown or ended one.
    std::optional<TWebSession> Find(const std::string& id);
    // A new session, not logged in; returns its id.
    std::string Start(bool loggedIn = false);
    void End(const std::string& id);

    static constexpr std::size_t MaxSessions = 1000;

private:
    void DropIdle(std::chrono::steady_clock::time_point now);

    std::chrono::minutes FIdle;
    std::mutex FLock;
    std::map<std::string, TWebSession> FSessions;
};

// Slows down guessing the password: after five wrong ones in a row, each further try must wait, twice as long
// after each further wrong one (2 s, 4 s, ... up to five minutes), whatever the password it brings. A right
// password ends the count.
class TLoginThrottle {
public:
    // How long the next try must still wait; zero when it may go ahead.
    std::chrono::steady_clock::duration Wait(std::chrono::steady_clock::time_point now) const;
    void Failed(std::chrono::steady_clock::time_point now);
    void Succeeded();

    static constexpr int FreeTries = 5;

private:
    int FFailures = 0;
    std::chrono::steady_clock::time_point FNextTry{};
};

// 32 random bytes in hexadecimal.
std::string RandomToken();

} // namespace hostapp
