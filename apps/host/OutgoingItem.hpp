#pragma once

#include "HostSession.hpp"
#include "host/items/CommItem.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostapp {

// The largest invoice file the Box takes by default.
inline constexpr std::uint64_t DefaultMaxInvoiceBytes = 16 * 1024 * 1024;

// Invoice files to send as one item, and what the practice says about them.
struct TOutgoingInvoice {
    std::vector<std::string> Files;
    std::string Receiver;
    std::string BillNumber;
    std::string Language;
    std::uint64_t MaxInvoiceBytes = DefaultMaxInvoiceBytes;
};

// The item that sends the files, one attachment each, linked to the bill of that number when the host has
// one. A file larger than the limit is refused before it is read.
std::shared_ptr<host::TCommItemData> MakeOutgoingItem(THostSession& session, const TOutgoingInvoice& invoice);

} // namespace hostapp
