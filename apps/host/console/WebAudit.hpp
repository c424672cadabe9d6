#pragma once

#include "host/log/EventLogger.hpp"

#include <string>
#include <string_view>

namespace hostapp {

struct TWebCall;

// The audit trail: a line of the event log for every login, refused login, logout and change made through
// the console, naming the user and the client's address: "web console: anna from 192.168.1.20: item 17
// settled: arrived". `log`, the console's log page and the history of an item ("item 17") show it.

// How every line of the audit trail starts.
inline constexpr std::string_view AuditPrefix = "web console: ";

// A line about what the logged-in user did.
void Audit(TWebCall& call, const std::string& what, int kind = host::elkInformation);
// A line about a login: `user` is the name the form gave; one that cannot be a user's name is not written
// out, so that a guesser cannot put text of their choice into the log.
void AuditLogin(TWebCall& call, const std::string& user, const std::string& what, int kind);

} // namespace hostapp
