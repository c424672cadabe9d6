#pragma once

#include "AlertEvent.hpp"
#include "HostSession.hpp"
#include "host/items/ItemStore.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// The alerts among the incoming items stored after the item `after` (rejections and responses that hold a
// bill), and the highest id looked at (`after` when none came). Only those items are read.
struct TResponseAlerts {
    std::vector<TAlertEvent> Events;
    std::int64_t LastId = 0;
};
TResponseAlerts ResponseAlertsAfter(const host::TItemStore& store, std::int64_t after, host::TDateTime now);

// An outgoing item given up by the service: in doubt (it may be at the Box) or failed (it did not go out).
// `attempt` tells one giving-up of the item from a later one (after it was settled and sent anew).
TAlertEvent SendAlert(std::int64_t id, const host::TCommItemData& item, const std::string& receiverName,
                      const std::string& attempt, host::TDateTime now);

// The warning the certificate has earned at `now` (30, 7 or 1 days before it runs out), once per threshold
// and certificate; nothing when none is due.
std::optional<TAlertEvent> CertificateAlert(host::TDateTime notAfter, host::TDateTime now);

// The service could not work from `since` on, for the reason `problem` (no patient's data in it).
TAlertEvent ServiceTroubleAlert(host::TDateTime since, const std::string& problem, host::TDateTime now);

// The participant's name in the directory the module keeps; empty when it is not loaded or does not know
// the GLN.
std::string ParticipantName(THostSession& session, const std::string& gln);

} // namespace hostapp
