#pragma once

#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"

namespace medidata {

// The provider instance of the MediData Box mode: talks to the Box REST interface over HTTPS.
class TMediDataBoxProviderComInstance : public host::TCustomCommunicationProviderComInstance {
public:
    static const host::TProviderInstanceClass ClassInfo;

    explicit TMediDataBoxProviderComInstance(host::TNxCommunicationProviderItem& AOwner);
    ~TMediDataBoxProviderComInstance() override;
};

} // namespace medidata
