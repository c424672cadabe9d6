#pragma once

#include "HostSession.hpp"
#include "host/items/CommItem.hpp"
#include "host/items/ItemStore.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostapp {

// The host's provider operations on stored items, shared by the one-shot commands and the service. Each
// returns what it did as lines for a person to read; failures raise host::Exception with what to do next.

const char* StateName(int state);
bool HasAttachmentInDoubt(const host::TCommItemData& item);
// The send state a person is shown: in doubt (host::cisInDoubt) while an item that is not sent has an
// attachment that may be at the Box, else the item's own; every page, command and report shows this one.
int ShownSendState(const host::TCommItemData& item);
// The document an item carries in its first attachment: the invoice sent, or the response received.
std::string DocumentText(const host::TCommItemData& item);
// The attachment as users count and name it: "attachment 2 (b.xml)".
std::string AttachmentLabel(const host::TCommItemData& item, int index);

// Hands the stored item to the provider; every attachment state it sets reaches the database at once, so
// that a process that dies mid-way leaves the attachments as they were at the Box.
std::string SendStoredItem(THostSession& session, host::TItemStore& store, std::int64_t id,
                           const std::shared_ptr<host::TCommItemData>& item);

// Asks for the delivery state of the given items, or, with none given, of every sent item not settled yet.
std::vector<std::string> PollItems(THostSession& session, host::TItemStore& store,
                                   const std::vector<std::int64_t>& ids);

// Takes in new documents and notifications, stores them, then confirms them; no line when there was none.
std::vector<std::string> RetrieveDocuments(THostSession& session, host::TItemStore& store);

} // namespace hostapp
