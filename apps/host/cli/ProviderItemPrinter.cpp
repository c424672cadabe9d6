/*
 * Writes one provider item as four "name: value" lines, with a missing provider class shown as
 * "none".
 */
#include "ProviderItemPrinter.hpp"

#include <cstdio>

namespace hostapp {

void PrintProviderItem(const host::TNxCommunicationProviderItem& item, std::ostream& output) {
    char options[16];
    // The option bits are zero-padded to at least four upper-case hex digits, so bits 5 print as
    // 0x0005.
    std::snprintf(options, sizeof options, "0x%04X", static_cast<unsigned>(item.Options.Bits()));
    output << "caption: " << item.Caption << '\n'
           << "provider: " << (item.ProviderInstanceClass ? item.ProviderInstanceClass->ClassName : "none")
           << '\n'
           << "interval_ms: " << item.RetreiveCheckInterval << '\n'
           << "options: " << options << std::endl;
}

} // namespace hostapp
