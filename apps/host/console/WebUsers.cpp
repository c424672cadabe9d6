/*
 * Keeps the console's accounts in host_web_users and maps roles to and from their stored text.
 * TWebUsers works through a borrowed TDatabase reference. Add, SetPassword and SetAdminPassword
 * check with Find inside a transaction before they write. Remove ends a user's sessions before
 * deleting the user. List and Find read the rows back and treat an unrecognised role text as
 * staff. Password hashes are stored as given; nothing here makes or checks them.
 */
#include "WebUsers.hpp"

#include "host/core/Clock.hpp"
#include "host/core/Exception.hpp"

#include <algorithm>
#include <cctype>

namespace hostapp {

namespace {

// Stores the raw tick count of TDateTime's duration since its epoch.
std::int64_t Microseconds(host::TDateTime moment) {
    return moment.time_since_epoch().count();
}

} // namespace

std::optional<TWebRole> WebRoleNamed(std::string_view name) {
    if (name == "staff") {
        return TWebRole::Staff;
    }
    if (name == "admin") {
        return TWebRole::Admin;
    }
    return std::nullopt;
}

const char* WebRoleName(TWebRole role) {
    // Any role other than Admin is written as "staff".
    return role == TWebRole::Admin ? "admin" : "staff";
}

void RequireWebUserName(const std::string& name) {
    if (!IsWebUserName(name)) {
        // The name is cut to 64 characters so that an overlong input cannot bloat the message.
        throw host::Exception("\"" + name.substr(0, 64) +
                              "\" cannot be a user's name: 1 to 64 letters, digits, '.', '_', '-' or '@'");
    }
}

bool IsWebUserName(std::string_view name) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127. Under the C locale
    // only ASCII letters and digits pass: "anna.m@x" is accepted, while "" and "a b" are refused.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '@';
    });
}

TWebUsers::TWebUsers(host::db::TDatabase& database) : FDatabase(database) {}

void TWebUsers::Add(const TWebUser& user, const std::string& passwordHash) {
    RequireWebUserName(user.Name);
    // The duplicate check and the INSERT run in one transaction, so a taken name throws before
    // anything is written.
    FDatabase.InTransaction([&] {
        if (Find(user.Name)) {
            throw host::Exception("The console has a user " + user.Name + " already");
        }
        FDatabase.Execute(
            "INSERT INTO host_web_users (name, role, password_hash, changed_at) VALUES (?, ?, ?, ?)",
            {user.Name, std::string(WebRoleName(user.Role)), passwordHash, Microseconds(host::Now())});
    });
}

void TWebUsers::SetPassword(const std::string& name, const std::string& passwordHash) {
    // Only existence is checked here; the name is not validated again.
    FDatabase.InTransaction([&] {
        if (!Find(name)) {
            throw host::Exception("The console has no user " + name.substr(0, 64));
        }
        FDatabase.Execute("UPDATE host_web_users SET password_hash = ?, changed_at = ? WHERE name = ?",
                          {passwordHash, Microseconds(host::Now()), name});
    });
}

void TWebUsers::SetAdminPassword(const std::string& passwordHash) {
    const std::string name(AdminUserName);
    FDatabase.InTransaction([&] {
        // Add validates the name and repeats the existence check; both it and SetPassword open
        // InTransaction again inside this one.
        if (Find(name)) {
            SetPassword(name, passwordHash);
        } else {
            Add({name, TWebRole::Admin}, passwordHash);
        }
    });
}

bool TWebUsers::Remove(const std::string& name) {
    bool removed = false;
    FDatabase.InTransaction([&] {
        // The result reflects whether the user existed before deletion. Both deletes run anyway,
        // and sessions go first so that none is left pointing at a removed user.
        removed = Find(name).has_value();
        FDatabase.Execute("DELETE FROM host_web_sessions WHERE user_name = ?", {name});
        FDatabase.Execute("DELETE FROM host_web_users WHERE name = ?", {name});
    });
    return removed;
}

std::vector<TWebUser> TWebUsers::List() {
    std::vector<TWebUser> users;
    for (const host::db::TDbRow& row :
         FDatabase.Query("SELECT name, role FROM host_web_users ORDER BY name")) {
        users.push_back(
            {host::db::AsText(row[0]), WebRoleNamed(host::db::AsText(row[1])).value_or(TWebRole::Staff)});
    }
    return users;
}

std::optional<TStoredWebUser> TWebUsers::Find(const std::string& name) {
    const auto rows =
        FDatabase.Query("SELECT name, role, password_hash FROM host_web_users WHERE name = ?", {name});
    if (rows.empty()) {
        return std::nullopt;
    }
    // An unrecognised stored role falls back to staff here too, so a damaged row never grants
    // admin.
    const auto role = WebRoleNamed(host::db::AsText(rows[0][1])).value_or(TWebRole::Staff);
    return TStoredWebUser{{host::db::AsText(rows[0][0]), role}, host::db::AsText(rows[0][2])};
}

} // namespace hostapp
