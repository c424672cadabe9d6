/*
 * Gives the base provider instance its default operations. The send and delivery-state calls only
 * reject a null item, and retrieval reports nothing. SendMultiple fans out to the virtual
 * SendSingle, so an override of SendSingle also serves lists. The instance keeps a reference to
 * its provider item, which must outlive it.
 */
#include "host/plugin/ProviderInstance.hpp"

#include "host/core/Exception.hpp"

namespace host {

TCustomCommunicationProviderComInstance::TCustomCommunicationProviderComInstance(
    TNxCommunicationProviderItem& AOwner)
    : FOwner(AOwner) {}

TCustomCommunicationProviderComInstance::~TCustomCommunicationProviderComInstance() = default;

void TCustomCommunicationProviderComInstance::SendSingle(const std::shared_ptr<INxCommItemData>& item,
                                                         const std::shared_ptr<ITesselEventLogger>&) {
    if (!item) {
        throw Exception("SendSingle: no item given");
    }
}

void TCustomCommunicationProviderComInstance::SendMultiple(
    const std::shared_ptr<INxCommItemDataList>& items, const std::shared_ptr<ITesselEventLogger>& logger) {
    // A null list counts as empty and is not an error, unlike a null item in SendSingle.
    if (!items) {
        return;
    }
    // Each call is virtual, so a derived SendSingle runs for every item; a null element makes the
    // base version throw and ends the loop.
    for (int index = 0; index < items->Count(); ++index) {
        SendSingle(items->Item(index), logger);
    }
}

void TCustomCommunicationProviderComInstance::RetreiveDeliveryState(
    const std::shared_ptr<INxCommItemData>& item) {
    if (!item) {
        throw Exception("RetreiveDeliveryState: no item given");
    }
}

bool TCustomCommunicationProviderComInstance::RetreiveMessages(std::shared_ptr<INxCommItemDataList>& items,
                                                               const std::shared_ptr<ITesselEventLogger>&) {
    // Clears the caller's pointer so no stale list is left behind.
    items.reset();
    return false;
}

void TCustomCommunicationProviderComInstance::RetreivedMessagesStored(
    const std::shared_ptr<INxCommItemDataList>&, const std::shared_ptr<ITesselEventLogger>&) {}

} // namespace host
