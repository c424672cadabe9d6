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

// The attachment as users name it in a message: counted from 1, with its file name when it has one, as in
// "attachment 2 (b.xml)".
std::string AttachmentLabel(const host::INxCommItemData& AItem, int AIndex);

// Whether the attachment went out: it has the network's identifier or the sent state.
bool WasSent(const host::INxCommItemData& AItem, int AIndex);

// Whether the attachment still has to go out: not when it went out before. An attachment in doubt raises
// EMediPortException: the network may hold it already, and only the user can say that it must go out again.
bool NeedsSending(const host::INxCommItemData& AItem, int AIndex);

// After every attachment went out: the item takes attachment 0's identifier and send state 2. The send time
// is written only when this send uploaded something: sending on an item whose attachments all went out
// before keeps the time they went.
void MarkItemSent(host::INxCommItemData& AItem, bool AUploaded);

// The item's delivery state becomes that of its first attachment that is neither done nor of unknown
// delivery; when there is none, unknown if an attachment is, else done. An attachment nobody can ask about
// so holds back neither the failure nor the progress of the others. The time changes only with the state.
void ApplyCombinedDeliveryState(host::INxCommItemData& AItem);

// The journal task preset and action type for bill answers, each only when its setting names one.
void AddBillAnswerValues(host::TNamedVariantList& AValues);

} // namespace medidata
