#pragma once

#include "host/core/Bytes.hpp"
#include "host/items/CommItem.hpp"

#include <string>

namespace medidata {

// The Box's name of the mode an upload travels in: "test" or "production".
std::string ModusName(bool testMode);

// Refuses an invoice request whose own mode (the "modus" of its root, "production" when it names none) is not
// the one the upload would name: a test invoice taken for production is billed, a production invoice sent in
// test mode never reaches the insurer. Raises EMediPortAbortException naming both before anything goes out. A
// document that is no invoice request is left to the Box.
void CheckInvoiceModus(const host::INxCommItemData& AItem, int AIndex, const host::TBytes& AContent,
                       bool ATestMode);

} // namespace medidata
