#pragma once

#include "host/db/RecordSet.hpp"

namespace medidata {

// The host's address table as the partner synchronisation sees it: it knows where its six fields are after
// every (re)opening.
class TNxPartnerRecordSet : public host::TNxRecordSet {
public:
    using host::TNxRecordSet::TNxRecordSet;

    int BAGNumFieldIndex() const noexcept { return FBAGNumFieldIndex; }
    int GLNFieldIndex() const noexcept { return FGLNFieldIndex; }
    int ComanyFieldIndex() const noexcept { return FComanyFieldIndex; }
    int AddressFieldIndex() const noexcept { return FAddressFieldIndex; }
    int ZIPFieldIndex() const noexcept { return FZIPFieldIndex; }
    int CityFieldIndex() const noexcept { return FCityFieldIndex; }

protected:
    void DoOnAfterRefreshed() override;

private:
    int FBAGNumFieldIndex = -1;
    int FGLNFieldIndex = -1;
    int FComanyFieldIndex = -1;
    int FAddressFieldIndex = -1;
    int FZIPFieldIndex = -1;
    int FCityFieldIndex = -1;
};

} // namespace medidata
