#pragma once

#include "host/db/Database.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostapp {

// A notification of the MediData Box that asks the practice for something: one about an invoice (it names
// its bill number) that the Box sent as a warning or an error, such as an invoice held until a document
// is sent. The module writes notifications to the event log only; a person sees them here until they say
// they dealt with them.
struct TBoxNotification {
    std::int64_t LogId = 0;
    std::string LoggedAt;
    int Kind = 0;
    std::string Subject;    // its first line
    std::string BillNumber; // as the notification names it
    std::string Text;       // the whole notification
};

// Where the last notification a person acknowledged is kept, in the service's state.
inline constexpr const char* NotificationsAcknowledgedKey = "notifications_acknowledged";

// The notifications asking for something that came after the last one acknowledged, oldest first. `state`
// is the service's state, which holds the acknowledgement.
std::vector<TBoxNotification> OpenBoxNotifications(host::db::TDatabase& database,
                                                   const std::map<std::string, std::string>& state);

// Records that a person dealt with every notification up to the log line `lastId`; those after it stay.
void AcknowledgeBoxNotifications(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t lastId);

} // namespace hostapp
