/*
 * Stores byte entries keyed by a guid and a variant in the host_datastore table, one row per pair.
 * Each method runs one parameterised statement on the shared database. Get reads the content once
 * into an entry object, whose streams then serve it from memory. Put inserts or overwrites,
 * stamping stored_at with the current local time.
 */
#include "host/datastore/DatabaseDataStore.hpp"

#include "host/core/Clock.hpp"
#include "host/core/Exception.hpp"

namespace host {

namespace {

// The entry's content, read once from the database and then served from memory.
class TBytesDataStream : public IDataStream {
public:
    explicit TBytesDataStream(TBytes bytes) : FStream(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override { return FStream.Read(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        return FStream.Seek(offset, origin);
    }
    std::int64_t Size() const override { return FStream.Size(); }

private:
    TMemoryStream FStream;
};

class TStoredEntry : public IDataStoreEntry {
public:
    TStoredEntry(std::string guid, TBytes content) : FGuid(std::move(guid)), FContent(std::move(content)) {}
    const std::string& Guid() const override { return FGuid; }
    std::shared_ptr<IDataStream> GetContent() override {
        // Each call builds a new stream object, so every caller gets a stream of its own.
        return std::make_shared<TBytesDataStream>(FContent);
    }

private:
    std::string FGuid;
    TBytes FContent;
};

} // namespace

TDatabaseDataStore::TDatabaseDataStore(std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)) {}
TDatabaseDataStore::~TDatabaseDataStore() = default;

bool TDatabaseDataStore::Exists(const std::string& guid, const std::string& variant) {
    // Any row means present; the variant is part of the key, so an entry stored only under another
    // variant does not count.
    return !FDatabase->Query("SELECT 1 FROM host_datastore WHERE guid = ? AND variant = ?", {guid, variant})
                .empty();
}

std::shared_ptr<IDataStoreEntry> TDatabaseDataStore::Get(const std::string& guid,
                                                         const std::string& variant) {
    const auto rows = FDatabase->Query("SELECT content FROM host_datastore WHERE guid = ? AND variant = ?",
                                       {guid, variant});
    // A missing entry is an error here, not an empty result; the message adds the variant in
    // brackets only when it is not empty, e.g. "... entry G (pdf)".
    if (rows.empty()) {
        throw Exception("The data store holds no entry " + guid +
                        (variant.empty() ? "" : " (" + variant + ")"));
    }
    // The primary key on (guid, variant) allows at most one row, so the first row is the only one.
    return std::make_shared<TStoredEntry>(guid, db::AsBytes(rows.front().at(0)));
}

void TDatabaseDataStore::Put(const std::string& guid, const std::string& variant, const TBytes& content) {
    // Upsert on the (guid, variant) primary key: a second Put for the same pair replaces content
    // and stored_at instead of failing.
    FDatabase->Execute("INSERT INTO host_datastore (guid, variant, content, stored_at) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT (guid, variant) DO UPDATE SET content = excluded.content, "
                       "stored_at = excluded.stored_at",
                       {guid, variant, content, FormatLocalDateTime(Now())});
}

std::vector<std::string> TDatabaseDataStore::Variants(const std::string& guid) {
    std::vector<std::string> variants;
    for (const db::TDbRow& row :
         FDatabase->Query("SELECT variant FROM host_datastore WHERE guid = ?", {guid})) {
        // No ORDER BY, so the order is whatever the database returns; an unknown guid gives an
        // empty list.
        variants.push_back(db::AsText(row.at(0)));
    }
    return variants;
}

void TDatabaseDataStore::Remove(const std::string& guid, const std::string& variant) {
    // Removing a pair that is not stored is no error; nothing changes.
    FDatabase->Execute("DELETE FROM host_datastore WHERE guid = ? AND variant = ?", {guid, variant});
}

} // namespace host
