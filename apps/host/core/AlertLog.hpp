#pragma once

#include "AlertEvent.hpp"
#include "host/db/Database.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// How many events of one local day get an e-mail of their own; the rest of that day waits for its digest,
// mailed once the day is over.
inline constexpr int OwnMailsPerDay = 5;

// An event as the log keeps it, with how its mailing went so far.
struct TLoggedAlert {
    TAlertEvent Event;
    std::string DigestDay; // empty: an e-mail of its own
    int Attempts = 0;
    std::string LastError;
};

// The e-mail alerts' events in the host database ("host_alerts"), one row per event key: an event is
// recorded once, whatever restarts, and mailed once.
class TAlertLog {
public:
    explicit TAlertLog(std::shared_ptr<host::db::TDatabase> database);

    // Records the event unless one with its key was recorded before (by this process or another: the
    // database's unique key decides); true when recorded now. It is mailed on its own while its day has had
    // fewer than OwnMailsPerDay, else with that day's digest.
    bool Record(const TAlertEvent& event);
    // Whether an event of that key was recorded.
    bool Contains(const std::string& key) const;

    // What is to be mailed at `now`, one e-mail's worth: an event of its own whose time has come, else the
    // events of the oldest finished day's digest that are due; empty when nothing is.
    std::vector<TLoggedAlert> Due(host::TDateTime now) const;
    // When something not mailed yet is due next (a digest at the end of its day); nothing when all is mailed.
    std::optional<host::TDateTime> NextDue() const;

    // Marks the events as being mailed now, before the mail goes: a sender that dies meanwhile leaves them
    // so.
    void MarkSending(const std::vector<std::string>& keys);
    void MarkMailed(const std::vector<std::string>& keys, host::TDateTime at);
    // A failed mail: one more attempt, why, and when to try again.
    void Postpone(const std::vector<std::string>& keys, host::TDateTime next, const std::string& error);
    // Events that were being mailed when their sender died: they may have gone out, so they are not mailed
    // again (at most one e-mail per event) but marked mailed; their keys are returned to be logged.
    std::vector<std::string> GiveUpInterrupted(host::TDateTime now);

    // The highest incoming item id looked at for alerts; nothing before alerts were first turned on.
    std::optional<std::int64_t> IncomingMark() const;
    void SetIncomingMark(std::int64_t id);

private:
    std::vector<TLoggedAlert> Select(const std::string& condition,
                                     const std::vector<host::db::TDbValue>& values) const;

    std::shared_ptr<host::db::TDatabase> FDatabase;
};

// The local calendar date of a moment, "2026-12-13".
std::string LocalDay(host::TDateTime moment);

} // namespace hostapp
