#pragma once

#include "AlertSettings.hpp"
#include "MailMessage.hpp"

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// How one e-mail went: the alert keys it told of, its subject, the tries before it, and the failure (nothing
// when the server took it).
struct TMailDelivery {
    std::vector<std::string> Keys;
    std::string Subject;
    int Attempts = 0;
    std::optional<std::string> Error;
};

// Sends one e-mail at a time in a thread of its own, so that a slow or hanging mail server never holds up
// sending invoices or retrieving: the service hands a message over and asks later how it went. It touches no
// database; the service records the outcome.
class TMailCourier {
public:
    TMailCourier() = default;
    // Waits for a mail under way (bounded by the sender's time-outs).
    ~TMailCourier();
    TMailCourier(const TMailCourier&) = delete;
    TMailCourier& operator=(const TMailCourier&) = delete;

    // Whether a mail was handed over and its outcome not taken yet.
    bool Busy() const;
    // Hands a message over; only when not Busy.
    void Send(const TAlertSettings& settings, const TMailMessage& message, std::vector<std::string> keys,
              int attempts);
    // The outcome once the mail is done; nothing while it is under way or when none was handed over.
    std::optional<TMailDelivery> TakeDelivery();
    // The outcome of the mail under way, waiting for it; nothing when none was handed over.
    std::optional<TMailDelivery> WaitForDelivery();

private:
    std::future<std::optional<std::string>> FMail;
    TMailDelivery FDelivery;
};

} // namespace hostapp
