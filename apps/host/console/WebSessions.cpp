/*
 * Keeps the console's sessions in one map under one mutex, and paces login tries. Find and Start
 * first drop the sessions idle longer than FIdle, so expiry happens only when the map is used.
 * Start then evicts the least recently seen sessions until there is room. TLoginThrottle counts
 * wrong tries and sets the earliest time of the next one.
 */
#include "WebSessions.hpp"

#include "host/util/Digest.hpp"

#include <algorithm>

namespace hostapp {

std::string RandomToken() {
    return host::RandomHex(32);
}

TWebSessions::TWebSessions(std::chrono::minutes idle) : FIdle(idle) {}

std::optional<TWebSession> TWebSessions::Find(const std::string& id) {
    const std::lock_guard guard(FLock);
    const auto now = std::chrono::steady_clock::now();
    DropIdle(now);
    const auto found = FSessions.find(id);
    if (found == FSessions.end()) {
        return std::nullopt;
    }
    found->second.LastSeen = now;
    return found->second;
}

std::string TWebSessions::Start(bool loggedIn) {
    const std::lock_guard guard(FLock);
    const auto now = std::chrono::steady_clock::now();
    DropIdle(now);
    while (FSessions.size() >= MaxSessions) {
        FSessions.erase(
            std::min_element(FSessions.begin(), FSessions.end(), [](const auto& a, const auto& b) {
                return a.second.LastSeen < b.second.LastSeen;
            }));
    }
    std::string id = RandomToken();
    // The id and the CSRF token are two separate random draws.
    FSessions[id] = TWebSession{RandomToken(), loggedIn, now};
    return id;
}

void TWebSessions::End(const std::string& id) {
    const std::lock_guard guard(FLock);
    FSessions.erase(id);
}

void TWebSessions::DropIdle(std::chrono::steady_clock::time_point now) {
    std::erase_if(FSessions, [&](const auto& entry) { return now - entry.second.LastSeen > FIdle; });
}

std::chrono::steady_clock::duration TLoginThrottle::Wait(std::chrono::steady_clock::time_point now) const {
    return FNextTry > now ? FNextTry - now : std::chrono::steady_clock::duration::zero();
}

void TLoginThrottle::Failed(std::chrono::steady_clock::time_point now) {
    ++FFailures;
    if (FFailures < FreeTries) {
        return;
    }
    // The fifth failure gives doublings 0, a 2 s pause; the sixth gives 4 s. From the thirteenth,
    // 2 s × 256 = 512 s is cut to the five-minute cap.
    const int doublings = std::min(FFailures - FreeTries, 8);
    const auto pause =
        std::min<std::chrono::seconds>(std::chrono::seconds(2) * (1 << doublings), std::chrono::minutes(5));
    FNextTry = now + pause;
}

void TLoginThrottle::Succeeded() {
    FFailures = 0;
    FNextTry = {};
}

} // namespace hostapp
