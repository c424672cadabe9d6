/*
 * Sends each mail on a thread of its own through std::async; Send records keys, subject and
 * attempts, and TakeDelivery or WaitForDelivery add the sender's error text as they consume the
 * future.
 */
#include "MailCourier.hpp"

#include "MailSender.hpp"

namespace hostapp {

TMailCourier::~TMailCourier() {
    if (FMail.valid()) {
        FMail.wait();
    }
}

bool TMailCourier::Busy() const {
    return FMail.valid();
}

void TMailCourier::Send(const TAlertSettings& settings, const TMailMessage& message,
                        std::vector<std::string> keys, int attempts) {
    FDelivery = {std::move(keys), message.Subject, attempts, std::nullopt};
    // Settings and message are captured by copy; any exception becomes its message text.
    FMail = std::async(std::launch::async, [settings, message]() -> std::optional<std::string> {
        try {
            SendMail(settings, message);
            return std::nullopt;
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
}

std::optional<TMailDelivery> TMailCourier::TakeDelivery() {
    if (!FMail.valid() || FMail.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    return WaitForDelivery();
}

std::optional<TMailDelivery> TMailCourier::WaitForDelivery() {
    if (!FMail.valid()) {
        return std::nullopt;
    }
    // get() empties the future, so Busy turns false and later calls return nothing.
    FDelivery.Error = FMail.get();
    return FDelivery;
}

} // namespace hostapp
