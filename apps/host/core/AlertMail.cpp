/*
 * Builds the alert e-mail for what TAlertLog::Due returned, and sends a test mail at once through
 * SendMail. Sender, recipient and language come from the settings; subject and body come from the
 * alert texts.
 */
#include "AlertMail.hpp"

#include "AlertTexts.hpp"
#include "MailSender.hpp"

namespace hostapp {

namespace {

TMailMessage MessageOf(const TAlertSettings& settings, const TAlertText& text) {
    return {settings.From, settings.To, text.Subject, text.Body};
}

} // namespace

TMailMessage AlertMail(const TAlertSettings& settings, const std::vector<TLoggedAlert>& due) {
    // A single event without a digest day gets its own text; several events, or any digest event,
    // become a digest.
    if (due.size() == 1 && due.front().DigestDay.empty()) {
        return MessageOf(settings, AlertText(due.front().Event, settings.Language));
    }
    std::vector<TAlertEvent> events;
    for (const TLoggedAlert& alert : due) {
        events.push_back(alert.Event);
    }
    return MessageOf(
        settings, DigestText(events, due.empty() ? std::string() : due.front().DigestDay, settings.Language));
}

void SendTestMail(const TAlertSettings& settings) {
    SendMail(settings, MessageOf(settings, TestText(settings.SmtpUrl, settings.Language)));
}

} // namespace hostapp
