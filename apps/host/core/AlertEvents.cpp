/*
 * Turns stored communication items, certificate dates and service failures into TAlertEvent values
 * whose keys say what makes each event unique. Response and send alerts read the bill number and
 * the responder from the XML in an item's first attachment. ResponseAlertsAfter walks the incoming
 * items after a mark and reports the last id seen, for the caller to store. ParticipantName looks
 * up a GLN in the module's published participant directory to name a receiver.
 */
#include "AlertEvents.hpp"

#include "AlertLog.hpp"
#include "CertificateExpiry.hpp"
#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "host/json/JSONUtils.hpp"

#include <boost/json.hpp>

namespace hostapp {

namespace {

namespace json = boost::json;

// Only the first attachment is read, taking its bytes as they are; with none, the XML text is
// empty.
std::string FirstAttachmentText(const host::TCommItemData& item) {
    if (item.Attachements.Count() == 0) {
        return {};
    }
    const host::TBytes& content = item.Attachements.Item(0).GetData().Bytes();
    return std::string(content.begin(), content.end());
}

std::string BillNumberOf(const std::string& xml) {
    const auto header = ReadInvoiceHeader(xml);
    // A header that cannot be read, or an empty bill number, gives "(no number)".
    return header && !header->BillNumber.empty() ? header->BillNumber : std::string("(no number)");
}

// "Name (GLN)", or the GLN alone when nobody named it.
std::string PartyText(const std::string& name, const std::string& gln) {
    // For example, ("Insurer A", "123") gives "Insurer A (123)", ("", "123") gives "123", and two
    // empty texts give "(unknown)".
    if (name.empty()) {
        return gln.empty() ? std::string("(unknown)") : gln;
    }
    return gln.empty() ? name : name + " (" + gln + ")";
}

std::optional<TAlertEvent> ResponseAlert(std::int64_t id, const host::TCommItemData& item,
                                         host::TDateTime now) {
    const std::string xml = FirstAttachmentText(item);
    const std::string decision = ResponseDecision(xml);
    // Only rejected and pending decisions raise an alert; any other decision, including one from
    // empty XML, gives none.
    if (decision != "rejected" && decision != "pending") {
        return std::nullopt;
    }
    // The key "response:42" ties the event to one incoming item, so a second Record of the same
    // item does nothing.
    return TAlertEvent{"response:" + std::to_string(id),
                       decision == "rejected" ? TAlertKind::ResponseRejected : TAlertKind::ResponsePending,
                       {{"item", std::to_string(id)},
                        {"bill", BillNumberOf(xml)},
                        {"insurer", PartyText(ResponderName(xml), item.SenderAddress)}},
                       now};
}

} // namespace

TResponseAlerts ResponseAlertsAfter(const host::TItemStore& store, std::int64_t after, host::TDateTime now) {
    TResponseAlerts found{{}, after};
    // LastId advances for every item looked at, with or without an alert, so the next call starts
    // after it; with no items it stays at `after`.
    for (const std::int64_t id : store.IdsAfter(host::TItemDirection::Incoming, after)) {
        if (auto event = ResponseAlert(id, *store.Load(id).Item, now)) {
            found.Events.push_back(std::move(*event));
        }
        found.LastId = id;
    }
    return found;
}

TAlertEvent SendAlert(std::int64_t id, const host::TCommItemData& item, const std::string& receiverName,
                      const std::string& attempt, host::TDateTime now) {
    // Any shown state other than in doubt counts as failed.
    const bool inDoubt = ShownSendState(item) == host::cisInDoubt;
    const std::string receiver =
        item.Recipients.Count() > 0 ? item.Recipients.Item(0).Address() : std::string();
    // The attempt is part of the key, for example "send:42:2", so a later giving-up of the same
    // item makes a new event while a repeated report of one giving-up does not.
    return {"send:" + std::to_string(id) + ":" + attempt,
            inDoubt ? TAlertKind::SendInDoubt : TAlertKind::SendFailed,
            {{"item", std::to_string(id)},
             {"bill", BillNumberOf(FirstAttachmentText(item))},
             {"receiver", PartyText(receiverName, receiver)}},
            now};
}

std::optional<TAlertEvent> CertificateAlert(host::TDateTime notAfter, host::TDateTime now) {
    // With 10 days left, ExpiryThreshold decides whether and which threshold applies; the key
    // includes it and notAfter, so each threshold of each certificate gives one event.
    const int days = DaysLeft(notAfter, now);
    const auto threshold = ExpiryThreshold(days);
    if (!threshold) {
        return std::nullopt;
    }
    const std::string expires = LocalDay(notAfter);
    return TAlertEvent{"certificate:" + host::FormatLocalDateTime(notAfter) + ":" +
                           std::to_string(*threshold),
                       TAlertKind::CertificateExpiring,
                       {{"days", std::to_string(days)}, {"expires", expires}},
                       now};
}

TAlertEvent ServiceTroubleAlert(host::TDateTime since, const std::string& problem, host::TDateTime now) {
    const std::string at = host::FormatLocalDateTime(since);
    // The key comes from the start of the outage, so one outage makes one event; the "since" value
    // keeps the first 16 characters of the formatted time.
    return {"service:" + at,
            TAlertKind::ServiceTrouble,
            {{"since", at.substr(0, 16)}, {"problem", problem}},
            now};
}

std::string ParticipantName(THostSession& session, const std::string& gln) {
    try {
        // A missing or empty directory names nobody. A parse error, a missing "participants" entry
        // or one that is not an array throws and is caught below.
        const auto* directory = session.DataModule().FindPublishedAction("ParticipantDirectory");
        const std::string text = directory ? (*directory)() : std::string();
        if (text.empty()) {
            return {};
        }
        const json::value parsed = host::TJSONUtils::Parse(text);
        for (const json::value& participant : parsed.at("participants").as_array()) {
            // The first object whose glnReceiver matches wins; entries that are not objects are
            // skipped.
            if (participant.is_object() &&
                host::TJSONUtils::SafeAsString(participant.get_object(), "glnReceiver") == gln) {
                return host::TJSONUtils::SafeAsString(participant.get_object(), "name");
            }
        }
    } catch (const std::exception&) {
        // A directory that cannot be read names nobody; the GLN stands for the name.
    }
    return {};
}

} // namespace hostapp
