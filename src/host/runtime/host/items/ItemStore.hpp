#pragma once

#include "host/core/Api.hpp"
#include "host/db/Database.hpp"
#include "host/items/CommItem.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace host {

enum class TItemDirection { Outgoing, Incoming };

struct HOST_API TStoredItem {
    std::int64_t Id = -1;
    TItemDirection Direction = TItemDirection::Outgoing;
    std::shared_ptr<TCommItemData> Item;
};

class TItemStore;

// Writes an item's attachment states through to the store while it lives: made by
// TItemStore::WriteAttachmentChangesThrough, it observes the item and stops observing when it goes, so the
// item never calls an observer that is gone.
class HOST_API TAttachmentWriteThrough : public IAttachmentObserver {
public:
    TAttachmentWriteThrough(TItemStore& store, std::int64_t id, TCommItemData& item);
    ~TAttachmentWriteThrough() override;
    TAttachmentWriteThrough(const TAttachmentWriteThrough&) = delete;
    TAttachmentWriteThrough& operator=(const TAttachmentWriteThrough&) = delete;

    void AttachmentChanged(const TCommItemData& item, int index) override;

private:
    TItemStore& FStore;
    std::int64_t FId;
    TCommItemData& FItem;
};

// The host's communication items in the host database: what the practice sent, with its send and delivery
// states, and what it received, with documents, bodies and the values that link them to bills.
class HOST_API TItemStore {
public:
    explicit TItemStore(std::shared_ptr<db::TDatabase> database);

    // Stores a new item with its attachments and returns its id.
    std::int64_t Add(const TCommItemData& item, TItemDirection direction);
    // Stores a received item unless one with its identifier is stored already (by this or another process):
    // the id, and whether it was stored now. An item without identifier is always stored.
    std::pair<std::int64_t, bool> AddIncomingOnce(const TCommItemData& item);
    // The highest item id so far (0 for none): items stored later have higher ids.
    std::int64_t LastId() const;
    // Writes what providers change: identifiers, states and times of the item and its attachments.
    void Update(std::int64_t id, const TCommItemData& item);
    // Writes one attachment's identifier and states.
    void UpdateAttachment(std::int64_t id, const TCommItemData& item, int index);
    // Lets every attachment state a provider asks to have written through reach the database at once, before
    // the provider goes on, for as long as the returned object lives (the item is no longer observed after).
    [[nodiscard]] TAttachmentWriteThrough WriteAttachmentChangesThrough(std::int64_t id, TCommItemData& item);
    // The direction of a stored item; nothing for an id that is not stored.
    std::optional<TItemDirection> DirectionOf(std::int64_t id) const;
    // The stored item; raises host::Exception for an id that is not stored.
    TStoredItem Load(std::int64_t id) const;
    // The id of a stored item of that direction with that identifier text (the oldest), or nothing.
    std::optional<std::int64_t> FindByIdentifier(TItemDirection direction,
                                                 const std::string& identifier) const;
    // The ids of the stored items, oldest first, of one direction or of both.
    std::vector<std::int64_t> Ids(std::optional<TItemDirection> direction = std::nullopt) const;
    // Outgoing items whose delivery is neither done nor failed nor unknown (nothing to ask), oldest first.
    std::vector<std::int64_t> UnsettledOutgoingIds() const;
    // Items of that direction stored after the item `after` (its id, or 0), oldest first: what a reader that
    // keeps the last id it looked at has not seen yet, without reading what it saw.
    std::vector<std::int64_t> IdsAfter(TItemDirection direction, std::int64_t after) const;
    // Items of that direction nobody has marked as dealt with, oldest first.
    std::vector<std::int64_t> UnhandledIds(TItemDirection direction) const;
    // Outgoing items nobody has dealt with yet that did not go out (given up, or in doubt), whose delivery
    // failed, or with an attachment of unknown delivery (taken without a reference), oldest first.
    std::vector<std::int64_t> OutgoingIdsNeedingAction() const;
    // Records that a person dealt with the item (a rejection corrected, an item in doubt checked at the Box),
    // so that the service's status no longer asks for action on it.
    void MarkHandled(std::int64_t id);

private:
    std::optional<std::int64_t> InsertItem(const TCommItemData& item, TItemDirection direction,
                                           bool yieldToStored);
    void AddAttachments(std::int64_t id, const TCommItemData& item);

    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host
