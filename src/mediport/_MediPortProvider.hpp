#pragma once

#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"

namespace medidata {

// The provider instance of the MediPort mode: drives the locally installed MediPort client.
class TMediPortProviderComInstance : public host::TCustomCommunicationProviderComInstance {
public:
    static const host::TProviderInstanceClass ClassInfo;

    explicit TMediPortProviderComInstance(host::TNxCommunicationProviderItem& AOwner);
    ~TMediPortProviderComInstance() override;
};

} // namespace medidata
