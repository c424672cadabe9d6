/*
 * Keeps a table of taken invoices keyed by content hash, together with the outbox file each came
 * from and what became of that file. Record inserts a row once and reports whether it was new.
 * Find matches by bytes or by canonical form. The update methods move a file's row through
 * outcome, move and settlement. All reads go through Select, which maps columns by their position
 * in Columns.
 */
#include "host/service/InvoiceContents.hpp"

#include "host/service/SendQueue.hpp"

namespace host {

namespace {

// This order fixes both the placeholder order in Record and the positions Select reads.
constexpr const char* Columns =
    "content_sha256, item_id, source_file, file_identity, recorded_at, from_outbox, "
    "file_outcome, file_settled, canonical_sha256";

} // namespace

TInvoiceContents::TInvoiceContents(std::shared_ptr<db::TDatabase> database)
    : FDatabase(std::move(database)) {}

bool TInvoiceContents::Record(const TInvoiceContent& content) {
    // When the insert conflicts on a unique column it does nothing; RETURNING then gives no row,
    // and Record returns false.
    return !FDatabase
                ->Query(std::string("INSERT INTO host_invoice_contents (") + Columns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING item_id",
                        {content.Sha256, content.ItemId, content.SourceFile, content.FileIdentity,
                         ToStoredTime(content.RecordedAt), std::int64_t{content.FromOutbox ? 1 : 0},
                         content.FileOutcome, std::int64_t{content.FileSettled ? 1 : 0},
                         content.CanonicalSha256})
                .empty();
}

std::vector<TInvoiceContent> TInvoiceContents::Select(const std::string& condition,
                                                      const std::vector<db::TDbValue>& values) const {
    std::vector<TInvoiceContent> contents;
    for (const db::TDbRow& row : FDatabase->Query(
             std::string("SELECT ") + Columns + " FROM host_invoice_contents " + condition, values)) {
        contents.push_back({db::AsText(row[0]), db::AsInt64(row[1]), db::AsText(row[2]), db::AsText(row[3]),
                            FromStoredTime(db::AsInt64(row[4])), db::AsInt64(row[5]) != 0, db::AsText(row[6]),
                            db::AsInt64(row[7]) != 0, db::AsText(row[8])});
    }
    return contents;
}

std::optional<TInvoiceContent> TInvoiceContents::Find(const std::string& sha256,
                                                      const std::string& canonicalSha256) const {
    // The byte match first: it names the very file, the canonical one only its twin.
    auto found = Select("WHERE content_sha256 = ? OR (canonical_sha256 = ? AND canonical_sha256 <> '') "
                        "ORDER BY CASE WHEN content_sha256 = ? THEN 0 ELSE 1 END",
                        {sha256, canonicalSha256, sha256});
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::vector<TInvoiceContent> TInvoiceContents::UnsettledOutboxFiles() const {
    // Returns every unsettled row, grouped in item id order.
    return Select("WHERE file_settled = 0 ORDER BY item_id", {});
}

void TInvoiceContents::SetOutcome(std::int64_t itemId, const std::string& outcome) {
    // Sets the outcome on every row of the item, since one item may have several recorded files.
    FDatabase->Execute("UPDATE host_invoice_contents SET file_outcome = ? WHERE item_id = ?",
                       {outcome, itemId});
}

void TInvoiceContents::MarkSettled(const std::string& sha256) {
    FDatabase->Execute("UPDATE host_invoice_contents SET file_settled = 1 WHERE content_sha256 = ?",
                       {sha256});
}

void TInvoiceContents::MoveFile(const std::string& sha256, const std::string& path,
                                const std::string& fileIdentity) {
    // Clearing file_outcome puts the moved file back into waiting, so the next outcome set for its
    // item applies to it.
    FDatabase->Execute(
        "UPDATE host_invoice_contents SET source_file = ?, file_identity = ?, file_outcome = '' "
        "WHERE content_sha256 = ?",
        {path, fileIdentity, sha256});
}

void TInvoiceContents::UpdateFileIdentity(const std::string& sha256, const std::string& fileIdentity) {
    FDatabase->Execute("UPDATE host_invoice_contents SET file_identity = ? WHERE content_sha256 = ?",
                       {fileIdentity, sha256});
}

} // namespace host
