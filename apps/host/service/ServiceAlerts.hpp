#pragma once

#include "AlertLog.hpp"
#include "AlertSettings.hpp"
#include "HostSession.hpp"
#include "MailCourier.hpp"
#include "host/core/Clock.hpp"
#include "host/items/CommItem.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace hostapp {

// How long the service may be unable to work before the practice hears of it by e-mail: a database restart
// or a share mounted anew passes unmailed.
inline constexpr std::chrono::minutes TroubleGrace{5};

// How long after the `attempts`th failed try an e-mail is tried again: a minute, twice as long each time, an
// hour at most.
std::chrono::milliseconds MailRetryDelay(int attempts);

// The communication service's e-mail alerts: it finds what needs a person (a rejected or held bill, an item
// given up, the service unable to work, the certificate running out), records each event once in the alert
// log and mails it through the courier, one e-mail per event and a digest for a busy day.
//
// What it costs when alerts are off: one read of one setting per retrieval, nothing per round. When on, new
// responses are found by the highest incoming item id looked at, never by reading every item again; the
// alert log is read only when something is due. A failed mail is logged and tried again later; nothing here
// holds up sending or retrieving, and a failure here never stops the service.
class TServiceAlerts {
public:
    using TLogger = std::function<void(const std::string& text, int kind)>;

    TServiceAlerts(THostSession& session, TLogger log);

    // The service became active: the settings are read, and events a killed service was mailing are marked
    // as mailed (they may have gone out; an event is mailed once at most).
    void Activate();
    // After a retrieval: the settings are read anew; with alerts on, the new rejections and held bills are
    // recorded, the certificate is looked at once a day, and what is due is mailed.
    void AfterRetrieval();
    // Every round: takes in how the last e-mail went and hands the next due one to the courier.
    void Deliver();
    // The service gave an outgoing item up (in doubt, or failed); `attempt` tells this giving-up from a later
    // one of the same item.
    void ItemGivenUp(std::int64_t id, const std::string& attempt);
    // Whether the service works this round, or why not; after TroubleGrace without working, one e-mail.
    void Working();
    void CannotWork(const std::string& problem);
    // The service stops: waits for the e-mail under way and records how it went.
    void Finish();

private:
    void Record(const TAlertEvent& event);
    void RecordResponses();
    void CheckCertificate();
    void TakeDelivery(const TMailDelivery& delivery);
    void MailTrouble();
    // Runs a step; a failure is logged and the service goes on.
    void Guarded(const std::string& what, const std::function<void()>& step);

    THostSession& FSession;
    TLogger FLog;
    TAlertLog FAlerts;
    std::optional<TAlertSettings> FSettings;
    std::optional<std::int64_t> FIncomingMark;
    std::string FCertificateDay;
    // When the alert log must next be asked what is due; nothing: ask at the next round.
    std::optional<host::TDateTime> FNextDue;
    std::optional<host::TMonotonicTime> FTroubleSince;
    host::TDateTime FTroubleSinceWall;
    std::string FTrouble;
    bool FTroubleMailed = false;
    TMailCourier FCourier;
};

} // namespace hostapp
