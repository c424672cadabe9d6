/*
 * After the base refresh, looks up the six column positions by name, so each reopening updates
 * what the accessors return.
 */
#include "box/_NxPartnerRecordSet.hpp"

namespace medidata {

void TNxPartnerRecordSet::DoOnAfterRefreshed() {
    host::TNxRecordSet::DoOnAfterRefreshed();
    FBAGNumFieldIndex = FieldIndex("bagnumber");
    FGLNFieldIndex = FieldIndex("pravelgln");
    FComanyFieldIndex = FieldIndex("companyname");
    FAddressFieldIndex = FieldIndex("adress");
    FZIPFieldIndex = FieldIndex("zip");
    FCityFieldIndex = FieldIndex("city");
}

} // namespace medidata
