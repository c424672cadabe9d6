#include "WebSessions.hpp"

#include "host/util/Digest.hpp"

namespace hostapp {

namespace {

std::int64_t Microseconds(host::TDateTime moment) {
    return moment.time_since_epoch().count();
}

std::int64_t Microseconds(std::chrono::seconds span) {
    return std::chrono::duration_cast<std::chrono::microseconds>(span).count();
}

// A session is known by the digest of its id: the database never holds an id a browser could send.
std::string Key(const std::string& id) {
    return host::Sha256Hex(id);
}

} // namespace

std::string RandomToken() {
    return host::RandomHex(32);
}

TWebSessions::TWebSessions(std::shared_ptr<host::db::TDatabase> database, TWallClock clock)
    : FDatabase(std::move(database)), FClock(std::move(clock)) {}

std::string TWebSessions::Start(const std::string& user) {
    const std::int64_t now = Microseconds(FClock());
    std::string id = RandomToken();
    FDatabase->InTransaction([&] {
        FDatabase->Execute(
            "DELETE FROM host_web_sessions WHERE last_seen < ? OR started_at < ? OR started_at > ?",
            {now - Microseconds(Idle), now - Microseconds(Lifetime), now});
        FDatabase->Execute("INSERT INTO host_web_sessions (id_sha256, user_name, csrf_token, started_at, "
                           "last_seen) VALUES (?, ?, ?, ?, ?)",
                           {Key(id), user, RandomToken(), now, now});
    });
    return id;
}

std::optional<TWebSession> TWebSessions::Find(const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    const std::int64_t now = Microseconds(FClock());
    const auto rows = FDatabase->Query(
        "SELECT users.name, users.role, sessions.csrf_token, sessions.started_at, sessions.last_seen "
        "FROM host_web_sessions sessions JOIN host_web_users users ON users.name = sessions.user_name "
        "WHERE sessions.id_sha256 = ?",
        {Key(id)});
    if (rows.empty()) {
        return std::nullopt;
    }
    const std::int64_t started = host::db::AsInt64(rows[0][3]);
    const std::int64_t lastSeen = host::db::AsInt64(rows[0][4]);
    // A clock set back before the login ends the session too: its age could not be told.
    if (now - lastSeen > Microseconds(Idle) || now - started > Microseconds(Lifetime) || now < started) {
        End(id);
        return std::nullopt;
    }
    if (now - lastSeen >= Microseconds(TouchEvery)) {
        FDatabase->Execute("UPDATE host_web_sessions SET last_seen = ? WHERE id_sha256 = ?", {now, Key(id)});
    }
    const auto role = WebRoleNamed(host::db::AsText(rows[0][1])).value_or(TWebRole::Staff);
    return TWebSession{{host::db::AsText(rows[0][0]), role}, host::db::AsText(rows[0][2])};
}

void TWebSessions::End(const std::string& id) {
    FDatabase->Execute("DELETE FROM host_web_sessions WHERE id_sha256 = ?", {Key(id)});
}

} // namespace hostapp
