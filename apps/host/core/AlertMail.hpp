#pragma once

#include "AlertLog.hpp"
#include "AlertSettings.hpp"
#include "MailMessage.hpp"

#include <vector>

namespace hostapp {

// The e-mail that tells what is due: one event of its own, or a day's digest, from the sender to every
// recipient of the settings.
TMailMessage AlertMail(const TAlertSettings& settings, const std::vector<TLoggedAlert>& due);

// Sends `alerts test`'s message now; raises host::Exception with what the server answered when it refuses.
void SendTestMail(const TAlertSettings& settings);

} // namespace hostapp
