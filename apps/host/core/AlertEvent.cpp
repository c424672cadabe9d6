/*
 * Maps each TAlertKind to its stored name and back, by a linear scan over one table of pairs, so
 * both directions stay consistent.
 */
#include "AlertEvent.hpp"

#include <array>
#include <utility>

namespace hostapp {

namespace {

// A new kind needs an entry here and a larger array size, or AlertKindName returns "unknown" for
// it.
constexpr std::array<std::pair<TAlertKind, const char*>, 6> KindNames{{
    {TAlertKind::ResponseRejected, "response-rejected"},
    {TAlertKind::ResponsePending, "response-pending"},
    {TAlertKind::SendInDoubt, "send-in-doubt"},
    {TAlertKind::SendFailed, "send-failed"},
    {TAlertKind::ServiceTrouble, "service-trouble"},
    {TAlertKind::CertificateExpiring, "certificate-expiring"},
}};

} // namespace

const char* AlertKindName(TAlertKind kind) {
    for (const auto& [known, name] : KindNames) {
        if (known == kind) {
            return name;
        }
    }
    // A value missing from the table gives "unknown", which AlertKindNamed does not map back.
    return "unknown";
}

std::optional<TAlertKind> AlertKindNamed(const std::string& name) {
    for (const auto& [kind, known] : KindNames) {
        if (name == known) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace hostapp
