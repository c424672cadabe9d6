#pragma once

#include "host/plugin/ProviderItem.hpp"
#include "module/_MediPortTypes.hpp"

namespace medidata {

// The provider class of each MediData road. The Box and MediPort providers register theirs while the library
// initialises, so that the data module, which lies below them, can configure its provider item without
// knowing either. Returns true, so that a registration can initialise a static constant.
bool RegisterProviderClass(TMediDataMode mode, const host::TProviderInstanceClass& providerClass);

// The class registered for `mode`, or nullptr when no provider of that road is linked in.
const host::TProviderInstanceClass* ProviderClassFor(TMediDataMode mode);

} // namespace medidata
