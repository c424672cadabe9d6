/*
 * Keeps communication items and their attachments in the tables host_items and
 * host_item_attachments of a shared TDatabase. Writes run inside InTransaction, so an item and its
 * attachment rows are stored or changed together; Load reads both tables inside InSnapshot so it
 * sees one moment. Attachment rows are keyed by item id and position, the attachment's index in
 * the item, which ties insert, update and load together. The look-ups return ids in ascending
 * order. TAttachmentWriteThrough registers itself as an item's attachment observer and writes each
 * reported change of one attachment straight to its row.
 */
#include "host/items/ItemStore.hpp"

#include "host/core/Exception.hpp"

#include <boost/json.hpp>

namespace host {

namespace {

namespace json = boost::json;

// Parameters built one by one: GCC 12's optimiser warns falsely about lists of variants made from braces.
template <typename... T> std::vector<db::TDbValue> Values(T&&... values) {
    // Reserving first and emplacing through a fold expression keeps the parameters in the order
    // the arguments are written, which must match the placeholders of the statement.
    std::vector<db::TDbValue> list;
    list.reserve(sizeof...(values));
    (list.emplace_back(std::forward<T>(values)), ...);
    return list;
}

// Moves each value of `more` onto the end of `values`; the insert builds its fifteen parameters
// from three such groups, in column order.
void Append(std::vector<db::TDbValue>& values, std::vector<db::TDbValue> more) {
    for (db::TDbValue& value : more) {
        values.push_back(std::move(value));
    }
}

// Anything but Outgoing is stored as "in"; reading back, only "out" means outgoing, so the mapping
// round-trips.
const char* DirectionText(TItemDirection direction) {
    return direction == TItemDirection::Outgoing ? "out" : "in";
}

// A missing moment becomes SQL NULL, and TimeOf turns NULL back into nullopt; any other value is
// parsed as ISO 8601 text.
db::TDbValue TimeValue(const std::optional<TDateTime>& moment) {
    return moment ? db::TDbValue(FormatLocalDateTime(*moment)) : db::TDbValue();
}

std::optional<TDateTime> TimeOf(const db::TDbValue& value) {
    return db::IsNull(value) ? std::nullopt : std::optional<TDateTime>(ISO8601ToDate(db::AsText(value)));
}

// Only each recipient's address is kept, as a JSON array of strings; ReadRecipients adds one
// recipient per string, and boost::json throws if the text is not an array of strings.
std::string RecipientsText(const TRecipientList& recipients) {
    json::array addresses;
    for (int i = 0; i < recipients.Count(); ++i) {
        addresses.emplace_back(recipients.Item(i).Address());
    }
    return json::serialize(addresses);
}

void ReadRecipients(const std::string& text, TRecipientList& recipients) {
    const json::value addresses = json::parse(text);
    for (const json::value& address : addresses.as_array()) {
        recipients.Add().SetAddress(std::string(address.as_string()));
    }
}

// The five columns that change after an item is stored, in the order identifier, send_state,
// send_time, delivery_state, delivery_state_time; the insert and Update share it so both bind the
// same columns alike.
std::vector<db::TDbValue> ChangingValues(const TCommItemData& item) {
    return Values(item.IdentifierText, static_cast<std::int64_t>(item.SendState), TimeValue(item.SendTime),
                  static_cast<std::int64_t>(item.DeliveryState), TimeValue(item.DeliveryStateTime));
}

} // namespace

TItemStore::TItemStore(std::shared_ptr<db::TDatabase> database) : FDatabase(std::move(database)) {}

std::int64_t TItemStore::Add(const TCommItemData& item, TItemDirection direction) {
    // Stays -1 only if the transaction does not run the lambda to its end; InsertItem without
    // yielding has no ON CONFLICT clause, so a returned row is expected and dereferenced.
    std::int64_t id = -1;
    FDatabase->InTransaction([&] { id = *InsertItem(item, direction, false); });
    return id;
}

std::pair<std::int64_t, bool> TItemStore::AddIncomingOnce(const TCommItemData& item) {
    // The flag tells whether this call stored the item; false means an incoming item with the same
    // identifier was already there and its id is returned.
    std::pair<std::int64_t, bool> result{-1, false};
    FDatabase->InTransaction([&] {
        if (const auto id = InsertItem(item, TItemDirection::Incoming, true)) {
            result = {*id, true};
            return;
        }
        // Runs in the same transaction as the failed insert, so the stored item found is the one
        // that made the insert give way.
        const auto stored = FindByIdentifier(TItemDirection::Incoming, item.IdentifierText);
        if (!stored) {
            throw Exception("The item \"" + item.IdentifierText + "\" was neither stored nor found");
        }
        result = {*stored, false};
    });
    return result;
}

std::int64_t TItemStore::LastId() const {
    // COALESCE turns the empty table's NULL maximum into 0; ids above this value are new, which is
    // what IdsAfter takes.
    return db::AsInt64(FDatabase->Query("SELECT COALESCE(MAX(id), 0) FROM host_items").at(0).at(0));
}

// With `yieldToStored`, an insert that meets a stored item of the same direction and identifier gives way
// (the database's unique key decides) and nothing is returned.
std::optional<std::int64_t> TItemStore::InsertItem(const TCommItemData& item, TItemDirection direction,
                                                   bool yieldToStored) {
    // Five fixed columns, then the five changing ones, then five more: fifteen values for the
    // fifteen placeholders, in the column list's order; stored_at is the current local time.
    std::vector<db::TDbValue> values = Values(DirectionText(direction), item.Subject, item.SenderAddress,
                                              RecipientsText(item.Recipients), TimeValue(item.Date));
    Append(values, ChangingValues(item));
    Append(values, Values(item.Body, static_cast<std::int64_t>(item.BodyFormat), item.MetaData,
                          item.GetMetaProcessingValues().ToBytes(), FormatLocalDateTime(Now())));
    // The suffix is appended after the VALUES list, so the statement ends either in "ON CONFLICT
    // DO NOTHING RETURNING id" or in "RETURNING id" alone.
    const db::TDbRows rows = FDatabase->Query(
        std::string("INSERT INTO host_items (direction, subject, sender_address, recipients, item_date, "
                    "identifier, send_state, send_time, delivery_state, delivery_state_time, body, "
                    "body_format, meta_data, meta_processing, stored_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?)") +
            (yieldToStored ? " ON CONFLICT DO NOTHING" : "") + " RETURNING id",
        values);
    // Empty only when the conflict clause skipped the row; no attachments are added then.
    if (rows.empty()) {
        return std::nullopt;
    }
    const std::int64_t id = db::AsInt64(rows.at(0).at(0));
    // Attachments go in after the item row exists, within the caller's transaction.
    AddAttachments(id, item);
    return id;
}

void TItemStore::AddAttachments(std::int64_t id, const TCommItemData& item) {
    // Position is the attachment's index in the item; UpdateAttachment finds rows by it and Load
    // orders by it, so the item's list order is the key.
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const TAttachement& attachment = item.Attachements.Item(i);
        FDatabase->Execute("INSERT INTO host_item_attachments (item_id, position, file_name, reference, "
                           "meta_values, content, external_identifier, send_state, delivery_state) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           Values(id, static_cast<std::int64_t>(i), attachment.FileName(),
                                  attachment.Reference, attachment.MetaValues, attachment.GetData().Bytes(),
                                  attachment.ExternalIdentifier,
                                  static_cast<std::int64_t>(attachment.SendState),
                                  static_cast<std::int64_t>(attachment.DeliveryState)));
    }
}

// Rewrites only the changing columns and each attachment's state; subject, body, recipients and
// content stay as stored. Attachments are matched by index, so an index with no stored row updates
// nothing.
void TItemStore::Update(std::int64_t id, const TCommItemData& item) {
    FDatabase->InTransaction([&] {
        std::vector<db::TDbValue> values = ChangingValues(item);
        values.push_back(id);
        FDatabase->Execute(
            "UPDATE host_items SET identifier = ?, send_state = ?, send_time = ?, delivery_state = ?, "
            "delivery_state_time = ? WHERE id = ?",
            values);
        for (int i = 0; i < item.Attachements.Count(); ++i) {
            UpdateAttachment(id, item, i);
        }
    });
}

void TItemStore::UpdateAttachment(std::int64_t id, const TCommItemData& item, int index) {
    const TAttachement& attachment = item.Attachements.Item(index);
    // An update that matches no row raises nothing here; it simply changes no row.
    FDatabase->Execute("UPDATE host_item_attachments SET external_identifier = ?, send_state = ?, "
                       "delivery_state = ? WHERE item_id = ? AND position = ?",
                       Values(attachment.ExternalIdentifier, static_cast<std::int64_t>(attachment.SendState),
                              static_cast<std::int64_t>(attachment.DeliveryState), id,
                              static_cast<std::int64_t>(index)));
}

// While this object lives, each attachment change the item reports reaches AttachmentChanged; the
// destructor unregisters it so the item holds no pointer to a destroyed observer.
TAttachmentWriteThrough::TAttachmentWriteThrough(TItemStore& store, std::int64_t id, TCommItemData& item)
    : FStore(store), FId(id), FItem(item) {
    FItem.SetAttachmentObserver(this);
}

TAttachmentWriteThrough::~TAttachmentWriteThrough() {
    FItem.SetAttachmentObserver(nullptr);
}

void TAttachmentWriteThrough::AttachmentChanged(const TCommItemData& item, int index) {
    // Each change is written at once as its own statement, with no transaction opened here.
    FStore.UpdateAttachment(FId, item, index);
}

TAttachmentWriteThrough TItemStore::WriteAttachmentChangesThrough(std::int64_t id, TCommItemData& item) {
    // Returned as a prvalue, so C++17 guarantees no copy: the object the caller receives is the
    // one whose address was registered.
    return TAttachmentWriteThrough(*this, id, item);
}

TStoredItem TItemStore::Load(std::int64_t id) const {
    db::TDbRows rows;
    db::TDbRows parts;
    // The item and its attachments as of one moment: a send under way in another process changes both.
    FDatabase->InSnapshot([&] {
        rows = FDatabase->Query(
            "SELECT direction, subject, sender_address, recipients, item_date, identifier, send_state, "
            "send_time, delivery_state, delivery_state_time, body, body_format, meta_data, meta_processing "
            "FROM host_items WHERE id = ?",
            {id});
        parts = FDatabase->Query("SELECT file_name, reference, meta_values, content, external_identifier, "
                                 "send_state, delivery_state FROM host_item_attachments WHERE item_id = ? "
                                 "ORDER BY position",
                                 {id});
    });
    // Checked after the snapshot, so a missing item raises without the attachment rows being used.
    if (rows.empty()) {
        throw Exception("There is no item " + std::to_string(id));
    }
    const db::TDbRow& row = rows[0];
    TStoredItem stored{id, db::AsText(row[0]) == "out" ? TItemDirection::Outgoing : TItemDirection::Incoming,
                       std::make_shared<TCommItemData>()};
    TCommItemData& item = *stored.Item;
    item.Subject = db::AsText(row[1]);
    item.SenderAddress = db::AsText(row[2]);
    ReadRecipients(db::AsText(row[3]), item.Recipients);
    item.Date = TimeOf(row[4]);
    item.IdentifierText = db::AsText(row[5]);
    item.SendState = static_cast<int>(db::AsInt64(row[6]));
    item.SendTime = TimeOf(row[7]);
    item.DeliveryState = static_cast<int>(db::AsInt64(row[8]));
    item.DeliveryStateTime = TimeOf(row[9]);
    item.Body = db::AsText(row[10]);
    item.BodyFormat = static_cast<int>(db::AsInt64(row[11]));
    item.MetaData = db::AsBytes(row[12]);
    // Meta processing values are stored as the bytes of TNamedVariantList::ToBytes and rebuilt
    // with FromBytes.
    item.GetMetaProcessingValues() = TNamedVariantList::FromBytes(db::AsBytes(row[13]));

    for (const db::TDbRow& part : parts) {
        TAttachement& attachment = item.Attachements.Add();
        attachment.SetFileName(db::AsText(part[0]));
        attachment.Reference = db::AsText(part[1]);
        attachment.MetaValues = db::AsBytes(part[2]);
        // The content is written into the attachment's stream and then rewound, so a later reader
        // starts at its first byte rather than at its end.
        const TBytes content = db::AsBytes(part[3]);
        attachment.GetData().Write(content.data(), content.size());
        attachment.GetData().Seek(0, TSeekOrigin::Beginning);
        attachment.ExternalIdentifier = db::AsText(part[4]);
        attachment.SendState = static_cast<int>(db::AsInt64(part[5]));
        attachment.DeliveryState = static_cast<int>(db::AsInt64(part[6]));
    }
    return stored;
}

std::optional<std::int64_t> TItemStore::FindByIdentifier(TItemDirection direction,
                                                         const std::string& identifier) const {
    // Should several items share the identifier, the oldest one, the lowest id, is returned.
    const db::TDbRows rows = FDatabase->Query(
        "SELECT id FROM host_items WHERE direction = ? AND identifier = ? ORDER BY id LIMIT 1",
        Values(DirectionText(direction), identifier));
    return rows.empty() ? std::nullopt : std::optional<std::int64_t>(db::AsInt64(rows[0][0]));
}

namespace {

std::vector<std::int64_t> IdsOf(const db::TDbRows& rows) {
    std::vector<std::int64_t> ids;
    for (const db::TDbRow& row : rows) {
        ids.push_back(db::AsInt64(row[0]));
    }
    return ids;
}

} // namespace

// The look-ups of many items compare the direction with a cast parameter: a bare one, compared with the
// column of the partial index of incoming identifiers, makes SQLite prepare the statement anew at every run
// to see whether that index applies, which none of these look-ups needs.
std::vector<std::int64_t> TItemStore::Ids(std::optional<TItemDirection> direction) const {
    // Without a direction, every item's id is returned.
    return IdsOf(direction ? FDatabase->Query(
                                 "SELECT id FROM host_items WHERE direction = CAST(? AS TEXT) ORDER BY id",
                                 {std::string(DirectionText(*direction))})
                           : FDatabase->Query("SELECT id FROM host_items ORDER BY id"));
}

std::optional<TItemDirection> TItemStore::DirectionOf(std::int64_t id) const {
    const db::TDbRows rows = FDatabase->Query("SELECT direction FROM host_items WHERE id = ?", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return db::AsText(rows[0][0]) == DirectionText(TItemDirection::Outgoing) ? TItemDirection::Outgoing
                                                                             : TItemDirection::Incoming;
}

std::vector<std::int64_t> TItemStore::UnsettledOutgoingIds() const {
    // Outgoing items whose delivery has not settled: any delivery state other than done, failed or
    // unknown.
    return IdsOf(FDatabase->Query(
        "SELECT id FROM host_items WHERE direction = CAST(? AS TEXT) AND delivery_state NOT IN (?, ?, ?) "
        "ORDER BY id",
        {std::string(DirectionText(TItemDirection::Outgoing)), std::int64_t{cisDone}, std::int64_t{cisFailed},
         std::int64_t{cisUnknown}}));
}

std::vector<std::int64_t> TItemStore::IdsAfter(TItemDirection direction, std::int64_t after) const {
    return IdsOf(FDatabase->Query("SELECT id FROM host_items WHERE direction = ? AND id > ? ORDER BY id",
                                  {std::string(DirectionText(direction)), after}));
}

std::vector<std::int64_t> TItemStore::UnhandledIds(TItemDirection direction) const {
    return IdsOf(FDatabase->Query(
        "SELECT id FROM host_items WHERE direction = CAST(? AS TEXT) AND handled = 0 ORDER BY id",
        {std::string(DirectionText(direction))}));
}

std::vector<std::int64_t> TItemStore::OutgoingIdsNeedingAction() const {
    // Unhandled outgoing items where the send failed, or the delivery failed, or the send is not
    // done while some attachment's send is in doubt, or some attachment's delivery is unknown; the
    // six parameters bind in that order.
    return IdsOf(FDatabase->Query(
        "SELECT id FROM host_items WHERE direction = CAST(? AS TEXT) AND handled = 0 AND (send_state = ? OR "
        "delivery_state "
        "= ? "
        "OR (send_state <> ? AND EXISTS (SELECT 1 FROM host_item_attachments WHERE item_id = host_items.id "
        "AND send_state = ?)) "
        "OR EXISTS (SELECT 1 FROM host_item_attachments WHERE item_id = host_items.id AND delivery_state = "
        "?)) "
        "ORDER BY id",
        {std::string(DirectionText(TItemDirection::Outgoing)), std::int64_t{cisFailed},
         std::int64_t{cisFailed}, std::int64_t{cisDone}, std::int64_t{cisInDoubt},
         std::int64_t{cisUnknown}}));
}

void TItemStore::MarkHandled(std::int64_t id) {
    // Raises for an unknown id rather than letting the update change nothing; the check and the
    // update are separate statements outside any transaction.
    if (FDatabase->Query("SELECT id FROM host_items WHERE id = ?", {id}).empty()) {
        throw Exception("There is no item " + std::to_string(id));
    }
    FDatabase->Execute("UPDATE host_items SET handled = 1 WHERE id = ?", {id});
}

} // namespace host
