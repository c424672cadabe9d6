#pragma once

#include "host/core/Api.hpp"
#include "host/items/CommItem.hpp"
#include "host/log/EventLogger.hpp"

#include <memory>

namespace host {

class TNxCommunicationProviderItem;

// The base of every provider instance. The host creates instances through the provider item's class and calls
// the five operations; an override calls the base version first.
//
// What the base versions do:
// - SendSingle: checks that an item was given (raises host::Exception otherwise); sends nothing.
// - SendMultiple: SendSingle for each item of the list in order; the first exception ends it.
// - RetreiveDeliveryState: checks that an item was given; changes nothing.
// - RetreiveMessages: hands out no list (`items` becomes nullptr) and returns false.
// - RetreivedMessagesStored: nothing.
// A logger may be nullptr; the operations then log nothing.
class HOST_API TCustomCommunicationProviderComInstance {
public:
    explicit TCustomCommunicationProviderComInstance(TNxCommunicationProviderItem& AOwner);
    virtual ~TCustomCommunicationProviderComInstance();
    TCustomCommunicationProviderComInstance(const TCustomCommunicationProviderComInstance&) = delete;
    TCustomCommunicationProviderComInstance&
    operator=(const TCustomCommunicationProviderComInstance&) = delete;

    virtual void SendSingle(const std::shared_ptr<INxCommItemData>& item,
                            const std::shared_ptr<ITesselEventLogger>& logger);
    virtual void SendMultiple(const std::shared_ptr<INxCommItemDataList>& items,
                              const std::shared_ptr<ITesselEventLogger>& logger);
    virtual void RetreiveDeliveryState(const std::shared_ptr<INxCommItemData>& item);
    virtual bool RetreiveMessages(std::shared_ptr<INxCommItemDataList>& items,
                                  const std::shared_ptr<ITesselEventLogger>& logger);
    virtual void RetreivedMessagesStored(const std::shared_ptr<INxCommItemDataList>& items,
                                         const std::shared_ptr<ITesselEventLogger>& logger);

    TNxCommunicationProviderItem& Owner() const noexcept { return FOwner; }

private:
    TNxCommunicationProviderItem& FOwner;
};

} // namespace host
