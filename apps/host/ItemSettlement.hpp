#pragma once

#include "host/items/CommItem.hpp"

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

// Whether an attachment still has to go out: neither sent nor in doubt.
bool HasAttachmentToSend(const host::TCommItemData& item);

} // namespace hostapp
