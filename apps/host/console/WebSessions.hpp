#pragma once

#include "WebUsers.hpp"
#include "host/core/Clock.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hostapp {

// A logged-in user's session: who they are as the users' table says now, and the token every form of theirs
// carries.
struct TWebSession {
    TWebUser User;
    std::string CsrfToken;
};

// The wall clock the sessions are measured on: they outlive the process, so only a time every process shares
// can say how old one is.
using TWallClock = std::function<host::TDateTime()>;

// The console's sessions, kept in the host database so that a restart logs nobody out; only a login makes
// one. An id is 32 random bytes, stored as its SHA-256 only; a session ends after `Idle` without a request
// and `Lifetime` after its login whatever its use, and when its user is removed. Safe to use from several
// threads: it needs no more of the database connection than one statement or transaction at a time.
class TWebSessions {
public:
    TWebSessions(std::shared_ptr<host::db::TDatabase> database, TWallClock clock = host::Now);

    // A new session of the user; returns its id.
    std::string Start(const std::string& user);
    // The live session of that id, its last use set to now; nothing for an unknown or ended one.
    std::optional<TWebSession> Find(const std::string& id);
    void End(const std::string& id);

    static constexpr std::chrono::minutes Idle{30};
    static constexpr std::chrono::hours Lifetime{12};
    // A session's last use is written at most this often, so that a page with its style sheet and frame
    // costs one write, not three.
    static constexpr std::chrono::seconds TouchEvery{30};

private:
    std::shared_ptr<host::db::TDatabase> FDatabase;
    TWallClock FClock;
};

// 32 random bytes in hexadecimal.
std::string RandomToken();

} // namespace hostapp
