/*
 * Feeds the alert log and drains it for the service. Each entry point reloads the settings when it
 * needs them, writes new events into TAlertLog through Record, and calls Deliver, which hands the
 * due events to the courier as one e-mail at a time. Record clears FNextDue whenever the log takes
 * an event, so the next Deliver asks the log again rather than sleeping until a due time that is
 * now stale. Database work runs inside Guarded, so a failure is logged and swallowed. The trouble
 * grace is timed on the monotonic clock; the wall clock is used only for what the e-mail says.
 */
#include "ServiceAlerts.hpp"

#include "AlertEvents.hpp"
#include "AlertMail.hpp"
#include "CertificateExpiry.hpp"
#include "host/items/ItemStore.hpp"
#include "host/log/EventLogger.hpp"

#include <algorithm>

namespace hostapp {

namespace {

constexpr std::chrono::milliseconds FirstMailRetry{60000};
constexpr std::chrono::milliseconds LongestMailRetry{3600000};

std::vector<std::string> KeysOf(const std::vector<TLoggedAlert>& alerts) {
    std::vector<std::string> keys;
    for (const TLoggedAlert& alert : alerts) {
        keys.push_back(alert.Event.Key);
    }
    return keys;
}

// Zero for an empty list. A batch is retried with the delay of its most-tried event.
int MostAttempts(const std::vector<TLoggedAlert>& alerts) {
    int attempts = 0;
    for (const TLoggedAlert& alert : alerts) {
        attempts = std::max(attempts, alert.Attempts);
    }
    return attempts;
}

} // namespace

// The delay doubles once for each try after the first and stops growing at the cap. For example, 1
// try gives 60 s, 3 tries give 240 s, and 7 tries reach 3840 s, which is cut to 3600 s. Zero or
// fewer tries give 60 s.
std::chrono::milliseconds MailRetryDelay(int attempts) {
    std::chrono::milliseconds delay = FirstMailRetry;
    for (int i = 1; i < attempts && delay < LongestMailRetry; ++i) {
        delay *= 2;
    }
    return std::min(delay, LongestMailRetry);
}

TServiceAlerts::TServiceAlerts(THostSession& session, TLogger log)
    : FSession(session), FLog(std::move(log)), FAlerts(session.Host().GetDatabase()) {}

// Logging can fail too, because the event log lives in the same database, so it gets its own
// catch.
void TServiceAlerts::Guarded(const std::string& what, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& error) {
        try {
            FLog("alerts: " + what + " failed: " + error.what(), host::elkWarning);
        } catch (const std::exception&) {
            // The event log is in the database that failed; the service's own handling reports that.
        }
    }
}

void TServiceAlerts::Activate() {
    Guarded("starting", [&] {
        FSettings = LoadAlertSettings(FSession.Host());
        // Both are cleared so that the due time and the mark are read again from the alert log
        // after the service takes over.
        FNextDue.reset();
        FIncomingMark.reset();
        for (const std::string& key : FAlerts.GiveUpInterrupted(host::Now())) {
            FLog("alerts: the e-mail about " + key +
                     " was being sent when the service ended; it may have gone out and is not sent again",
                 host::elkWarning);
        }
        if (FSettings) {
            RecordResponses();
        }
    });
}

void TServiceAlerts::AfterRetrieval() {
    Guarded("looking for events", [&] {
        FSettings = LoadAlertSettings(FSession.Host());
        if (!FSettings) {
            return;
        }
        RecordResponses();
        CheckCertificate();
    });
    // Deliver stays outside the guard above and guards itself, so a failed look for events still
    // lets a finished or due e-mail be handled.
    Deliver();
}

// Only when the log reports it took the event is the cached due time dropped.
void TServiceAlerts::Record(const TAlertEvent& event) {
    if (FAlerts.Record(event)) {
        FNextDue.reset();
    }
}

// Only the incoming items stored since the last look are read; the mark moves with the events it found, in
// one transaction, so that a service that dies in between finds them again and records none twice.
void TServiceAlerts::RecordResponses() {
    host::TItemStore store(FSession.Host().GetDatabase());
    if (!FIncomingMark) {
        FIncomingMark = FAlerts.IncomingMark();
    }
    if (!FIncomingMark) {
        // On a first run, the mark starts at the newest stored item, so items stored before alerts
        // began raise no alerts.
        FIncomingMark = store.LastId();
        FAlerts.SetIncomingMark(*FIncomingMark);
        return;
    }
    const TResponseAlerts found = ResponseAlertsAfter(store, *FIncomingMark, host::Now());
    // Nothing new means no transaction is opened.
    if (found.LastId == *FIncomingMark) {
        return;
    }
    FSession.Host().GetDatabase()->InTransaction([&] {
        for (const TAlertEvent& event : found.Events) {
            Record(event);
        }
        FAlerts.SetIncomingMark(found.LastId);
    });
    // The memory mark moves only after the transaction has committed; if it threw, the next look
    // starts from the old mark again.
    FIncomingMark = found.LastId;
}

// Once a day is enough for a warning counted in days; it reads and opens the stored certificate.
void TServiceAlerts::CheckCertificate() {
    const host::TDateTime now = host::Now();
    const std::string today = LocalDay(now);
    if (today == FCertificateDay) {
        return;
    }
    // The day is set before the certificate is read, so a read that fails is not repeated until
    // the next day.
    FCertificateDay = today;
    if (const auto notAfter = StoredCertificateNotAfter(FSession)) {
        if (const auto event = CertificateAlert(*notAfter, now)) {
            Record(*event);
        }
    }
}

void TServiceAlerts::ItemGivenUp(std::int64_t id, const std::string& attempt) {
    if (!FSettings) {
        return;
    }
    Guarded("recording item " + std::to_string(id), [&] {
        const host::TStoredItem stored = host::TItemStore(FSession.Host().GetDatabase()).Load(id);
        // The first recipient names the participant; with no recipients the name is looked up for
        // an empty address.
        const std::string receiver =
            stored.Item->Recipients.Count() > 0 ? stored.Item->Recipients.Item(0).Address() : std::string();
        Record(SendAlert(id, *stored.Item, ParticipantName(FSession, receiver), attempt, host::Now()));
    });
    Deliver();
}

void TServiceAlerts::Deliver() {
    if (!FSettings) {
        return;
    }
    Guarded("mailing", [&] {
        // A finished delivery is taken in before anything else, even when nothing new is due.
        if (const auto delivery = FCourier.TakeDelivery()) {
            TakeDelivery(*delivery);
        }
        const host::TDateTime now = host::Now();
        // Only one e-mail is under way at a time, and the cached due time spares a read of the log
        // every round.
        if (FCourier.Busy() || (FNextDue && *FNextDue > now)) {
            return;
        }
        const std::vector<TLoggedAlert> due = FAlerts.Due(now);
        if (due.empty()) {
            // With nothing scheduled, the log is not read again until Record clears this.
            FNextDue = FAlerts.NextDue().value_or(host::TDateTime::max());
            return;
        }
        const std::vector<std::string> keys = KeysOf(due);
        // The intent first: a service that dies while the mail is under way does not mail it twice.
        FAlerts.MarkSending(keys);
        FCourier.Send(*FSettings, AlertMail(*FSettings, due), keys, MostAttempts(due));
        FNextDue.reset();
    });
}

void TServiceAlerts::TakeDelivery(const TMailDelivery& delivery) {
    const std::string about = "the e-mail \"" + delivery.Subject + "\"";
    if (!delivery.Error) {
        // A delivery without keys is the direct trouble mail; it has no log entries to mark.
        if (!delivery.Keys.empty()) {
            FAlerts.MarkMailed(delivery.Keys, host::Now());
        }
        FLog("alerts: " + about + " was sent to " + JoinAddresses(FSettings->To), host::elkInformation);
        return;
    }
    if (delivery.Keys.empty()) {
        FLog("alerts: " + about + " could not be sent: " + *delivery.Error, host::elkWarning);
        return;
    }
    // The next try uses one more than the batch's tries. A batch never tried before (0) waits 1
    // minute, and one with 2 tries waits MailRetryDelay(3), which is 4 minutes.
    const host::TDateTime next = host::Now() + MailRetryDelay(delivery.Attempts + 1);
    FAlerts.Postpone(delivery.Keys, next, *delivery.Error);
    FLog("alerts: " + about + " could not be sent: " + *delivery.Error + "; tried again at " +
             host::FormatLocalDateTime(next),
         host::elkWarning);
}

void TServiceAlerts::Working() {
    // A working round ends the spell, so a later spell counts its grace anew and may mail again.
    FTroubleSince.reset();
    FTroubleMailed = false;
}

void TServiceAlerts::CannotWork(const std::string& problem) {
    const host::TMonotonicTime now = host::MonotonicNow();
    if (!FTroubleSince) {
        FTroubleSince = now;
        FTroubleSinceWall = host::Now();
    }
    FTrouble = problem;
    // At most one mail per spell. If trouble starts at minute 0, the first CannotWork at minute 5
    // or later mails it, and later calls do not.
    if (FSettings && !FTroubleMailed && now - *FTroubleSince >= TroubleGrace) {
        FTroubleMailed = true;
        MailTrouble();
    }
}

// Recorded in the alert log like every event; when the trouble is the database itself, the e-mail goes
// straight to the courier, with the settings read while the database still answered.
void TServiceAlerts::MailTrouble() {
    const TAlertEvent event = ServiceTroubleAlert(FTroubleSinceWall, FTrouble, host::Now());
    try {
        Record(event);
        Deliver();
    } catch (const std::exception&) {
        // When the courier is still busy, no direct mail is sent, and FTroubleMailed stays set.
        if (!FCourier.Busy()) {
            FCourier.Send(*FSettings, AlertMail(*FSettings, {TLoggedAlert{event, {}, 0, {}}}), {}, 0);
        }
    }
}

void TServiceAlerts::Finish() {
    if (const auto delivery = FCourier.WaitForDelivery()) {
        // Guarded, because the database may be what is failing at the stop.
        Guarded("recording the last e-mail", [&] { TakeDelivery(*delivery); });
    }
}

} // namespace hostapp
