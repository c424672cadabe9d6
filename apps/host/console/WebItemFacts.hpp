#pragma once

#include "InvoiceDocuments.hpp"
#include "host/items/ItemStore.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// An item as the lists show it: what its document says beside what the host stored.
struct TListedItem {
    std::int64_t Id = 0;
    host::TStoredItem Stored;
    TDocumentFacts Facts;
};

TListedItem ListedItem(const host::TItemStore& store, std::int64_t id);
// The items of one direction, newest first.
std::vector<TListedItem> ListedItems(const host::TItemStore& store, host::TItemDirection direction);

// Whether the search's words are all in the item's bill number, patient, counterpart, subject or number, in
// any letter case; an empty search finds every item.
bool MatchesSearch(const TListedItem& item, std::string_view search);

// An item that answers to a bill number, with what its document decides (a response's decision, nothing for
// an invoice).
struct TBillMatch {
    std::int64_t Id = 0;
    std::string Decision;
};

// The newest item of one direction for each bill number: an invoice's response, a response's invoice.
std::map<std::string, TBillMatch> NewestByBillNumber(const host::TItemStore& store,
                                                     host::TItemDirection direction);

// The one state a person is shown for an invoice, as a label key ("shown in box", "shown rejected", ...):
// the insurer's decision once it answered, else where the invoice is.
std::string ShownStateKey(const host::TCommItemData& item, const std::string& decision);

// Whether a response still needs a person: not yet dealt with, and rejected or pending.
bool ResponseNeedsAction(const std::string& decision, bool unhandled);

// How many things need a person, for the navigation: outgoing items in question, responses to act on and
// notifications of the Box that ask for something.
std::size_t NeedsActionCount(const std::shared_ptr<host::db::TDatabase>& database);

} // namespace hostapp
