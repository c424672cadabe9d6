#pragma once

#include "AlertSettings.hpp"
#include "MailMessage.hpp"

#include <chrono>

namespace hostapp {

// How long a mail may take: to connect, for each answer of the server, and in all. A mail server that hangs
// costs the sender this much at most.
inline constexpr std::chrono::seconds MailConnectTimeout{15};
inline constexpr std::chrono::seconds MailAnswerTimeout{30};
inline constexpr std::chrono::seconds MailTotalTimeout{60};

// Hands the message to the practice's mail server through libcurl's SMTP: TLS as the URL's TSmtpTls says
// (STARTTLS required but to a loopback address), the server's certificate and name verified against the
// system's CA certificates and those the host trusts ('medidata-host cert trust'), the credentials when a
// user is set. Raises host::Exception naming the server and, when it answered with a refusal, its answer
// ("535 5.7.8 ..."); the password never appears in it.
void SendMail(const TAlertSettings& settings, const TMailMessage& message);

} // namespace hostapp
