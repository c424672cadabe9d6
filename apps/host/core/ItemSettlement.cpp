/*
 * Records a person's word about attachments whose upload no answer settled, and puts outgoing
 * items back on the send service's queue. Settle chooses the attachments in question, either the
 * one named or all of them. It rewrites each chosen attachment's send state, reference and
 * delivery state, then derives the item's send and delivery state from all its attachments.
 * SettleStoredItem and QueueAgain load a stored item, refuse a received one, change it and touch
 * the queue inside one database transaction call. Every refusal in Settle is thrown before any
 * attachment changes.
 */
#include "ItemSettlement.hpp"

#include "Operations.hpp"
#include "host/core/Clock.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/SendQueue.hpp"

namespace hostapp {

namespace {

bool IsSent(const host::TAttachement& attachment) {
    // An attachment that has a reference counts as sent, whatever its send state.
    return attachment.SendState == host::cisDone || !attachment.ExternalIdentifier.empty();
}

// No answer decided whether the Box holds it, or what became of it: in doubt, or taken without a reference to
// ask about it by (whatever delivery state an earlier version gave it for want of one).
bool IsInQuestion(const host::TAttachement& attachment) {
    // Done without a reference: the upload was taken, but there is nothing to poll its delivery
    // by.
    return attachment.SendState == host::cisInDoubt ||
           (attachment.SendState == host::cisDone && attachment.ExternalIdentifier.empty());
}

std::vector<int> AttachmentsToSettle(const host::TCommItemData& item, const TSettlement& settlement) {
    const int count = item.Attachements.Count();
    if (settlement.Attachment) {
        // Users count from 1: with 3 attachments, --attachment 4 gives index 3, which is not below
        // 3, and is refused, as is 0.
        const int index = *settlement.Attachment - 1;
        if (index < 0 || index >= count) {
            throw host::Exception("The item has " + std::to_string(count) +
                                  " attachments, counted from 1; there " + "is no attachment " +
                                  std::to_string(*settlement.Attachment));
        }
        const host::TAttachement& attachment = item.Attachements.Item(index);
        // A named attachment that is not in question is refused, not silently skipped.
        if (!IsInQuestion(attachment)) {
            throw host::Exception("The item's " + AttachmentLabel(item, index) +
                                  " is neither in doubt nor of unknown delivery (send state " +
                                  StateName(attachment.SendState) + "): there is nothing to settle");
        }
        return {index};
    }
    std::vector<int> indexes;
    for (int index = 0; index < count; ++index) {
        if (IsInQuestion(item.Attachements.Item(index))) {
            indexes.push_back(index);
        }
    }
    if (indexes.empty()) {
        throw host::Exception(
            "The item has no attachment in doubt or of unknown delivery: there is nothing to settle");
    }
    return indexes;
}

std::string SettleAttachment(host::TAttachement& attachment, const TSettlement& settlement) {
    if (!settlement.Arrived) {
        // Back to unsent with no reference, so HasAttachmentToSend sees it and the next send
        // uploads it.
        attachment.SendState = host::cisNone;
        attachment.ExternalIdentifier.clear();
        attachment.DeliveryState = host::cisNone;
        return "did not arrive: it is sent again by the next send";
    }
    attachment.SendState = host::cisDone;
    if (settlement.Reference.empty()) {
        // Done without a reference is still in question under IsInQuestion, so it can be settled
        // again later with a reference.
        attachment.DeliveryState = host::cisUnknown;
        return "arrived: it counts as sent; without its reference its delivery stays unknown";
    }
    attachment.ExternalIdentifier = settlement.Reference;
    // With a reference, delivery starts over at none for poll to fill in.
    attachment.DeliveryState = host::cisNone;
    return "arrived as " + settlement.Reference + ": it counts as sent, and 'poll' follows its delivery";
}

// The same combination the providers make: the first attachment neither done nor of unknown delivery decides;
// without one, unknown if an attachment is, else done.
int CombinedDeliveryState(const host::TCommItemData& item) {
    // States done, unknown, none give none at the third; done, unknown give unknown; an item with
    // no attachments is done.
    int combined = host::cisDone;
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const int state = item.Attachements.Item(i).DeliveryState;
        if (state == host::cisUnknown) {
            combined = host::cisUnknown;
        } else if (state != host::cisDone) {
            return state;
        }
    }
    return combined;
}

void UpdateItemStates(host::TCommItemData& item) {
    // An item with work left falls from done back to none but keeps any other send state;
    // otherwise it is done and takes its first attachment's reference as its identifier.
    if (HasAttachmentToSend(item) || HasAttachmentInDoubt(item)) {
        if (item.SendState == host::cisDone) {
            item.SendState = host::cisNone;
        }
    } else {
        item.SendState = host::cisDone;
        if (item.Attachements.Count() > 0) {
            item.IdentifierText = item.Attachements.Item(0).ExternalIdentifier;
        }
    }
    const int delivery = CombinedDeliveryState(item);
    if (item.DeliveryState != delivery) {
        item.DeliveryState = delivery;
        // The time is stamped only on a change, so a settlement that leaves delivery as it was
        // keeps the old time.
        item.DeliveryStateTime = host::Now();
    }
}

} // namespace

std::vector<std::string> Settle(host::TCommItemData& item, const TSettlement& settlement) {
    const std::vector<int> indexes = AttachmentsToSettle(item, settlement);
    // Checked after the attachments are chosen but before any is changed, so this refusal also
    // leaves the item as it was.
    if (!settlement.Reference.empty() && indexes.size() > 1) {
        throw host::Exception("The item has " + std::to_string(indexes.size()) +
                              " attachments in question; name the one the reference belongs to with "
                              "--attachment N (counted from 1)");
    }
    std::vector<std::string> lines;
    for (const int index : indexes) {
        lines.push_back(AttachmentLabel(item, index) + " " +
                        SettleAttachment(item.Attachements.Item(index), settlement));
    }
    // Run once, after all chosen attachments are changed, since the item states depend on every
    // attachment.
    UpdateItemStates(item);
    return lines;
}

TSettleOutcome SettleStoredItem(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t id,
                                const TSettlement& settlement) {
    host::TItemStore store(database);
    host::TSendQueue queue(database);
    TSettleOutcome outcome;
    // An exception from Load, the direction check or Settle leaves the lambda before store.Update
    // runs.
    database->InTransaction([&] {
        const host::TStoredItem stored = store.Load(id);
        if (stored.Direction != host::TItemDirection::Outgoing) {
            throw host::Exception("Item " + std::to_string(id) + " is a received item");
        }
        outcome.Lines = Settle(*stored.Item, settlement);
        store.Update(id, *stored.Item);
        // Queued only when something is left to send and the item is not already queued; Queued
        // reports an enqueue made now.
        if (HasAttachmentToSend(*stored.Item) && !queue.Contains(id)) {
            queue.Enqueue(id);
            outcome.Queued = true;
        }
    });
    return outcome;
}

std::vector<std::string> ReleaseAttachmentsInDoubt(host::TCommItemData& item) {
    std::vector<std::string> released;
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        host::TAttachement& attachment = item.Attachements.Item(i);
        // Only attachments in doubt are released; those done without a reference stay as they are.
        if (attachment.SendState == host::cisInDoubt) {
            attachment.SendState = host::cisNone;
            released.push_back(AttachmentLabel(item, i));
        }
    }
    return released;
}

std::vector<std::string> QueueAgain(const std::shared_ptr<host::db::TDatabase>& database, std::int64_t id,
                                    bool releaseInDoubt) {
    host::TItemStore store(database);
    host::TSendQueue queue(database);
    std::vector<std::string> lines;
    const std::string item = "item " + std::to_string(id);
    database->InTransaction([&] {
        const host::TStoredItem stored = store.Load(id);
        if (stored.Direction != host::TItemDirection::Outgoing) {
            throw host::Exception("Item " + std::to_string(id) + " is a received item");
        }
        // The item is written back only when attachments are released; otherwise it is only
        // queued.
        if (releaseInDoubt) {
            for (const std::string& label : ReleaseAttachmentsInDoubt(*stored.Item)) {
                lines.push_back(item + ": " + label + " is sent again (--force)");
            }
            store.Update(id, *stored.Item);
        }
        // An item already queued is not added twice, though the "queued" line is still reported.
        if (!queue.Contains(id)) {
            queue.Enqueue(id);
        }
    });
    lines.push_back(item + " queued for the service");
    return lines;
}

bool HasAttachmentToSend(const host::TCommItemData& item) {
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        // Attachments in doubt are held back until a person settles or releases them.
        if (!IsSent(attachment) && attachment.SendState != host::cisInDoubt) {
            return true;
        }
    }
    return false;
}

} // namespace hostapp
