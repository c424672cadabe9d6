/*
 * Tracks wrong passwords in two maps, one keyed by address and user and one by address alone.
 * Failed first drops counts idle longer than Memory, then counts the failure in both maps.
 * Succeeded erases both entries, and Wait reports the longer of the two remaining waits.
 */
#include "WebThrottle.hpp"

#include <algorithm>

namespace hostapp {

namespace {

template <class TKey, class TCount>
TLoginThrottle::TClock::duration WaitOf(const std::map<TKey, TCount>& counts, const TKey& key,
                                        TLoginThrottle::TClock::time_point now) {
    const auto found = counts.find(key);
    // A missing entry, or one whose NextTry has passed, gives zero; so does a count still within
    // its free tries, since its NextTry stays default.
    if (found == counts.end() || found->second.NextTry <= now) {
        return TLoginThrottle::TClock::duration::zero();
    }
    return found->second.NextTry - now;
}

} // namespace

TLoginThrottle::TClock::duration TLoginThrottle::Wait(const std::string& address, const std::string& user,
                                                      TClock::time_point now) const {
    // Either count alone can hold up a try.
    return std::max(WaitOf(FByUser, std::make_pair(address, user), now), WaitOf(FByAddress, address, now));
}

void TLoginThrottle::Failed(const std::string& address, const std::string& user, TClock::time_point now) {
    // Forgetting first makes a count idle for over an hour start again at one failure.
    Forget(now);
    Count(FByUser[{address, user}], FreeTries, now);
    Count(FByAddress[address], FreeTriesPerAddress, now);
}

void TLoginThrottle::Succeeded(const std::string& address, const std::string& user) {
    FByUser.erase({address, user});
    FByAddress.erase(address);
}

void TLoginThrottle::Count(TCount& count, int freeTries, TClock::time_point now) {
    ++count.Failures;
    count.LastFailure = now;
    if (count.Failures < freeTries) {
        return;
    }
    // With five free tries, the fifth failure gives 2 s and the seventh 8 s; the cap of 8
    // doublings gives 512 s, which is cut to five minutes.
    const int doublings = std::min(count.Failures - freeTries, 8);
    count.NextTry = now + std::min<std::chrono::seconds>(std::chrono::seconds(2) * (1 << doublings),
                                                         std::chrono::minutes(5));
}

void TLoginThrottle::Forget(TClock::time_point now) {
    const auto stale = [&](const auto& entry) { return now - entry.second.LastFailure > Memory; };
    std::erase_if(FByUser, stale);
    std::erase_if(FByAddress, stale);
}

} // namespace hostapp
