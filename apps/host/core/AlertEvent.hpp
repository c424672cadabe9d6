#pragma once

#include "host/core/Clock.hpp"

#include <map>
#include <optional>
#include <string>

namespace hostapp {

// What the host tells the practice by e-mail: something that needs a person.
enum class TAlertKind {
    ResponseRejected,    // an insurer rejected a bill
    ResponsePending,     // an insurer holds a bill and waits for something
    SendInDoubt,         // an invoice went out, and nobody knows whether the Box took it
    SendFailed,          // an invoice was given up without going out
    ServiceTrouble,      // the communication service cannot work
    CertificateExpiring, // the client certificate runs out soon
};

// The kind as stored and as a catalogue of texts names it ("response-rejected"); nothing for an unknown name.
const char* AlertKindName(TAlertKind kind);
std::optional<TAlertKind> AlertKindNamed(const std::string& name);

// Named values of an event, from which its text is worded: "bill", "insurer", "item", "days", "expires",
// "since", "problem". Never a patient's data: a bill number and an insurer's name at most.
using TAlertParameters = std::map<std::string, std::string>;

// One event: its key (one e-mail per key, ever), its kind, its values and when it was recorded.
struct TAlertEvent {
    std::string Key;
    TAlertKind Kind = TAlertKind::ResponseRejected;
    TAlertParameters Parameters;
    host::TDateTime RecordedAt;
};

} // namespace hostapp
