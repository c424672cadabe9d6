#pragma once

#include "host/plugin/ProviderItem.hpp"

#include <ostream>

namespace hostapp {

// caption, provider class (or "none"), retrieval interval and option bits, one "name: value" line each.
void PrintProviderItem(const host::TNxCommunicationProviderItem& item, std::ostream& output);

} // namespace hostapp
