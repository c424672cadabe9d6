/*
 * Implements the host's communication items: attachment and recipient lists that own their entries
 * through unique_ptr, the item that answers the provider interface from its plain fields, and a
 * list that shares items through shared_ptr. Every indexed access goes through a bounds check that
 * raises host::Exception naming the index and the count. Identifiers and addresses are converted
 * between string data and plain strings at each getter and setter. Asking for an attachment state
 * to be written through checks the index, then calls the observer, if one is set, before
 * returning.
 */
#include "host/items/CommItem.hpp"

#include "host/core/Exception.hpp"

namespace host {

namespace {

// Tests for a negative index before the cast, so -1 never wraps to a huge size_t. For example,
// index -1 in a list of 2 raises "Attachment index out of range: -1 (count 2)".
template <typename T> T& At(const std::vector<std::unique_ptr<T>>& items, int index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw Exception(std::string(what) + " index out of range: " + std::to_string(index) + " (count " +
                        std::to_string(items.size()) + ")");
    }
    return *items[static_cast<std::size_t>(index)];
}

} // namespace

INxCommItemData::~INxCommItemData() = default;

TStringData INxCommItemData::GetExternalIdentifier() const {
    return {};
}

int INxCommItemData::GetAttachmentSendState(int) const {
    return cisNone;
}

void INxCommItemData::WriteAttachmentStateThrough(int) {}
INxCommItemDataList::~INxCommItemDataList() = default;

TAttachement::TAttachement() = default;
TAttachement::~TAttachement() = default;

TAttachementList::TAttachementList() = default;
TAttachementList::~TAttachementList() = default;

// Each entry is a separate heap object, so the returned reference stays valid when later Adds
// reallocate the vector.
TAttachement& TAttachementList::Add() {
    return *FItems.emplace_back(std::make_unique<TAttachement>());
}
TAttachement& TAttachementList::Item(int index) {
    return At(FItems, index, "Attachment");
}
const TAttachement& TAttachementList::Item(int index) const {
    return At(FItems, index, "Attachment");
}

TRecipientList::TRecipientList() = default;
TRecipientList::~TRecipientList() = default;

TRecipient& TRecipientList::Add() {
    return *FItems.emplace_back(std::make_unique<TRecipient>());
}
TRecipient& TRecipientList::Item(int index) {
    return At(FItems, index, "Recipient");
}
const TRecipient& TRecipientList::Item(int index) const {
    return At(FItems, index, "Recipient");
}

TCommItemData::TCommItemData() = default;
TCommItemData::~TCommItemData() = default;

TStringData TCommItemData::GetExternalIdentifier() const {
    return StrToStringData(IdentifierText);
}

void TCommItemData::SetExternalIdentifier(const TStringData& identifier) {
    IdentifierText = StringDataToStr(identifier, false);
}

// The entry is looked up before anything is written, so a bad index leaves `content` and both
// out-values untouched.
void TCommItemData::GetAttachmentContent(int index, TStream& content, TStringData& reference,
                                         TStringData& fileName) const {
    const TAttachement& attachement = Attachements.Item(index);
    content.WriteBytes(attachement.GetData().Bytes());
    reference = StrToStringData(attachement.Reference);
    fileName = StrToStringData(attachement.FileName());
}

TBytes TCommItemData::GetAttachmentMetaValues(int index) const {
    return Attachements.Item(index).MetaValues;
}

TStringData TCommItemData::GetAttachmentExternalIdentifier(int index) const {
    return StrToStringData(Attachements.Item(index).ExternalIdentifier);
}

void TCommItemData::SetAttachmentExternalIdentifier(int index, const TStringData& identifier) {
    Attachements.Item(index).ExternalIdentifier = StringDataToStr(identifier, false);
}

int TCommItemData::GetAttachmentDeliveryState(int index) const {
    return Attachements.Item(index).DeliveryState;
}

int TCommItemData::GetAttachmentSendState(int index) const {
    return Attachements.Item(index).SendState;
}

void TCommItemData::SetAttachmentSendState(int index, int state) {
    Attachements.Item(index).SendState = state;
}

IAttachmentObserver::~IAttachmentObserver() = default;

void TCommItemData::WriteAttachmentStateThrough(int index) {
    // An index out of range raises here too, as for every other attachment operation.
    Attachements.Item(index);
    // With no observer set, nothing beyond the index check happens, as in the interface's default.
    if (FObserver != nullptr) {
        FObserver->AttachmentChanged(*this, index);
    }
}

void TCommItemData::SetAttachmentDeliveryState(int index, int state) {
    Attachements.Item(index).DeliveryState = state;
}

TStringData TCommItemData::GetRecipientAddress(int index) const {
    return StrToStringData(Recipients.Item(index).Address());
}

TCommItemDataList::TCommItemDataList() = default;
TCommItemDataList::~TCommItemDataList() = default;

std::shared_ptr<INxCommItemData> TCommItemDataList::Item(int index) const {
    return ItemData(index);
}

std::shared_ptr<TCommItemData> TCommItemDataList::ItemData(int index) const {
    // Raises with the count, just as At does, so a provider sees the same kind of message for
    // items as for attachments.
    if (index < 0 || index >= Count()) {
        throw Exception("Item index out of range: " + std::to_string(index) + " (count " +
                        std::to_string(Count()) + ")");
    }
    return FItems[static_cast<std::size_t>(index)];
}

std::shared_ptr<TCommItemData> TCommItemDataList::Add() {
    auto item = std::make_shared<TCommItemData>();
    FItems.push_back(item);
    return item;
}

// Rejecting null keeps every entry non-null, since the other Add always stores a freshly made
// item.
void TCommItemDataList::Add(std::shared_ptr<TCommItemData> item) {
    if (!item) {
        throw Exception("Cannot add an empty item to an item list");
    }
    FItems.push_back(std::move(item));
}

void TCommItemDataList::Delete(int index) {
    // Called only for its bounds check, so erase never receives an iterator past the end. Later
    // items then shift down by one: deleting index 1 of 3 makes the old index 2 become 1.
    ItemData(index);
    FItems.erase(FItems.begin() + index);
}

} // namespace host
