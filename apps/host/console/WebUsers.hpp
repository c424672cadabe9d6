#pragma once

#include "host/db/Database.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// What a user of the console may do: staff the daily work (the pages, settling, sending again, retrying,
// marking done, acknowledging, downloads), an administrator also the module's configuration and its
// certificate.
enum class TWebRole { Staff, Admin };

// "staff" or "admin"; nothing for any other text.
std::optional<TWebRole> WebRoleNamed(std::string_view name);
const char* WebRoleName(TWebRole role);

struct TWebUser {
    std::string Name;
    TWebRole Role = TWebRole::Staff;
};

// A user as stored: with the scrypt hash of their password (WebPassword.hpp).
struct TStoredWebUser {
    TWebUser User;
    std::string PasswordHash;
};

// The name a login form without a user name stands for, and the user `web-password` sets.
inline constexpr std::string_view AdminUserName = "admin";

// Whether a text can be a user's name: 1 to 64 letters, digits, '.', '_', '-' or '@', so that a name shows
// the same on a page, in the log and on a terminal.
bool IsWebUserName(std::string_view name);
// Raises host::Exception saying what a name may hold, for a text that cannot be one.
void RequireWebUserName(const std::string& name);

// The console's named users in the host database. Every change is one statement or transaction, so that
// the console in a running service sees it at its next request.
class TWebUsers {
public:
    explicit TWebUsers(host::db::TDatabase& database);

    // Raises host::Exception for a name that cannot be one, or that a user has already.
    void Add(const TWebUser& user, const std::string& passwordHash);
    // Raises host::Exception for an unknown user.
    void SetPassword(const std::string& name, const std::string& passwordHash);
    // The password of the user admin, who is made an administrator when there is none of that name yet.
    void SetAdminPassword(const std::string& passwordHash);
    // Removes the user and ends their sessions; false for an unknown user.
    bool Remove(const std::string& name);
    std::vector<TWebUser> List();
    std::optional<TStoredWebUser> Find(const std::string& name);

private:
    host::db::TDatabase& FDatabase;
};

} // namespace hostapp
