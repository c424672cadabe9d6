#pragma once

#include "host/db/Database.hpp"
#include "host/items/CommItem.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// What a person found in the MediData Box about attachments whose arrival no answer decided: those in doubt
// (the upload went out, the answer was lost or was a server error) and those taken without a reference
// (delivery unknown).
struct TSettlement {
    bool Arrived = false;
    // The attachment as users count them, from 1; nothing for every attachment in question.
    std::optional<int> Attachment;
    // The transmission reference the person read in the Box (only with Arrived, only for one attachment);
    // with it `poll` follows the attachment's delivery.
    std::string Reference;
};

// Records the person's word on the item: an attachment that arrived counts as sent (with the reference, if
// given), one that did not counts as unsent, so that the next send uploads it. The item's send and delivery
// states follow; its send time stays what it was, since nothing was uploaded now. Returns one line per
// attachment settled. Raises host::Exception, changing nothing, when the attachment named is not in question,
// when no attachment is, or when a reference is given for more than one attachment.
std::vector<std::string> Settle(host::TCommItemData& item, const TSettlement& settlement);

// What settling a stored item did: one line per attachment, and whether it was queued for the service.
struct TSettleOutcome {
    std::vector<std::string> Lines;
    bool Queued = false;
};

// Settles a stored outgoing item in one transaction with the queuing: an item that has something to send
// again is queued for the service (also one the service had taken off its queue as in doubt), so that it goes
// out without further word. Raises host::Exception for a received item or one with nothing to settle.
TSettleOutcome SettleStoredItem(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t id,
                                const TSettlement& settlement);

// Lets the attachments in doubt of the item go out again: the Box may hold them already, so only on the
// user's word. Returns the labels of the attachments released.
std::vector<std::string> ReleaseAttachmentsInDoubt(host::TCommItemData& item);

// Puts a stored outgoing item on the service's queue again, in one transaction: one given up after failed
// tries, or, with `releaseInDoubt` (the user's explicit word), one whose attachments in doubt are to go out
// again. Returns what it did, line by line; raises host::Exception for a received item.
std::vector<std::string> QueueAgain(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t id,
                                    bool releaseInDoubt);

// Whether an attachment still has to go out: neither sent nor in doubt.
bool HasAttachmentToSend(const host::TCommItemData& item);

} // namespace hostapp
