#pragma once

#include "host/core/NamedVariantList.hpp"
#include "host/items/CommItem.hpp"

#include <memory>
#include <string>

// Steps both provider modes take on the host's items in the same way.
namespace medidata {

// The first recipient's address as text; empty when the item names no recipient.
std::string ReceiverOf(const host::INxCommItemData& AItem);

// The attachment's content, its reference text and its meta values. An attachment without meta values (an
// empty block) has an empty list; a damaged block raises.
struct TAttachmentParts {
    host::TBytes Content;
    std::string DocumentReference;
    std::unique_ptr<host::TNamedVariantList> MetaValues;
};
TAttachmentParts ReadAttachmentParts(const host::INxCommItemData& AItem, int AIndex);

// Whether the attachment went out: it has the network's identifier or the sent state.
bool WasSent(const host::INxCommItemData& AItem, int AIndex);

// Whether the attachment still has to go out: not when it went out before. An attachment in doubt raises
// EMediPortException: the network may hold it already, and only the user can say that it must go out again.
bool NeedsSending(const host::INxCommItemData& AItem, int AIndex);

// After every attachment went out: the item takes attachment 0's identifier, send state 2 and the send time.
void MarkItemSent(host::INxCommItemData& AItem);

// The item's delivery state becomes that of its first attachment that is not done (done when there is none);
// its time changes only with the state.
void ApplyCombinedDeliveryState(host::INxCommItemData& AItem);

// The journal task preset and action type for bill answers, each only when its setting names one.
void AddBillAnswerValues(host::TNamedVariantList& AValues);

} // namespace medidata
