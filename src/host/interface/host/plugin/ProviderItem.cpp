/*
 * Creates provider instances from a provider item's registered class and keeps the provider items
 * a data module offers. Items are held by unique_ptr, so references returned by AddProvider and
 * CommProviders stay valid while more are added. The client owns the items until it is destroyed.
 */
#include "host/plugin/ProviderItem.hpp"

#include "host/core/Exception.hpp"
#include "host/plugin/ProviderInstance.hpp"

namespace host {

TNxCommunicationProviderItem::TNxCommunicationProviderItem() = default;
TNxCommunicationProviderItem::~TNxCommunicationProviderItem() = default;

std::unique_ptr<TCustomCommunicationProviderComInstance>
TNxCommunicationProviderItem::CreateProviderInstance() {
    if (ProviderInstanceClass == nullptr) {
        // The message names the item by Caption, so it tells which provider lacks a class.
        throw Exception("The communication provider \"" + Caption +
                        "\" has no provider instance class; check the provider's mode setting");
    }
    return ProviderInstanceClass->Create(*this);
}

TCRMEDocumentCommunicationProviderClient::TCRMEDocumentCommunicationProviderClient(TComponent* AOwner)
    : TComponent(AOwner, "CRMEDocumentCommunicationProviderClient") {}
TCRMEDocumentCommunicationProviderClient::~TCRMEDocumentCommunicationProviderClient() = default;

TNxCommunicationProviderItem& TCRMEDocumentCommunicationProviderClient::AddProvider() {
    return *FProviders.emplace_back(std::make_unique<TNxCommunicationProviderItem>());
}

TNxCommunicationProviderItem& TCRMEDocumentCommunicationProviderClient::CommProviders(int index) {
    // Valid indexes run from 0 to ProviderCount()-1: with 3 items, both 3 and -1 throw.
    if (index < 0 || index >= ProviderCount()) {
        throw Exception("Provider item index out of range: " + std::to_string(index));
    }
    return *FProviders[static_cast<std::size_t>(index)];
}

} // namespace host
