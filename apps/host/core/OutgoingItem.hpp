#pragma once

#include "HostSession.hpp"
#include "host/core/Bytes.hpp"
#include "host/items/CommItem.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// The largest invoice file the Box takes by default.
inline constexpr std::uint64_t DefaultMaxInvoiceBytes = 16 * 1024 * 1024;

// An invoice file as it was read, once: what is checked is what is sent.
struct TInvoiceFile {
    std::string Path;
    host::TBytes Content;
};

// Reads invoice files that a user named: regular files (a link to one is fine) of at most `maxBytes` bytes
// each; a pipe, device or folder is refused before anything is read.
std::vector<TInvoiceFile> ReadInvoiceFiles(const std::vector<std::string>& paths, std::uint64_t maxBytes);

// Invoice files to send as one item, and what the practice says about them.
struct TOutgoingInvoice {
    std::vector<TInvoiceFile> Files;
    std::string Receiver;
    std::string BillNumber;
    std::string Language;
};

// Takes the receiver from the invoices (the "to" of their transport) when the practice gave none, as the
// outbox does; raises when they name no receiver, or different ones.
void CompleteReceiver(TOutgoingInvoice& invoice);

// The item that sends the files, one attachment each, linked to the bill of that number when the host has
// one.
std::shared_ptr<host::TCommItemData> MakeOutgoingItem(THostSession& session, const TOutgoingInvoice& invoice);

enum class TQueueing { SendNow, ForService };

// The outbox file an item is made from, as it was read.
struct TOutboxSource {
    std::string Path;
    std::string Identity;
};

// Stores the item, queued for the service when asked, and records the bytes of its invoices, so that the
// outbox never sends them again: all in one transaction, so that the service never sees an item half stored
// and nothing queued is lost. Returns the item's id.
std::int64_t StoreOutgoingItem(THostSession& session, const host::TCommItemData& item,
                               const TOutgoingInvoice& invoice, TQueueing queueing,
                               const std::optional<TOutboxSource>& outbox = std::nullopt);

} // namespace hostapp
