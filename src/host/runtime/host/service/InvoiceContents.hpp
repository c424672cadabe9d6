#pragma once

#include "host/core/Api.hpp"
#include "host/core/Clock.hpp"
#include "host/db/Database.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// An invoice the host took, known by the SHA-256 of its bytes and of its canonical form, so that the same
// invoice is not sent twice whatever its file is called or however an editor re-saved it; and, for one taken
// from the outbox, its file until it was moved out.
struct HOST_API TInvoiceContent {
    std::string Sha256;
    std::int64_t ItemId = 0;
    std::string SourceFile;
    // Which file was taken, as platform::TFileIdentity reads (device, inode, size, time); empty when unknown.
    std::string FileIdentity;
    TDateTime RecordedAt;
    bool FromOutbox = false;
    // Empty while the item waits; "sent" once it went out; otherwise why it was not sent.
    std::string FileOutcome;
    bool FileSettled = false;
    // Empty for what is no XML, and for entries recorded before the canonical form was kept.
    std::string CanonicalSha256;
};

inline constexpr const char* SentOutcome = "sent";

class HOST_API TInvoiceContents {
public:
    explicit TInvoiceContents(std::shared_ptr<db::TDatabase> database);

    // Records an invoice; false when its bytes or its canonical form were recorded before (the earlier record
    // stays).
    bool Record(const TInvoiceContent& content);
    // The invoice recorded with these bytes, or else with this canonical form (when one is given).
    std::optional<TInvoiceContent> Find(const std::string& sha256, const std::string& canonicalSha256) const;
    // Outbox files not moved out yet, the item's outcome known or not.
    std::vector<TInvoiceContent> UnsettledOutboxFiles() const;
    // The outcome of every file of the item: moved out by the next look at the outbox.
    void SetOutcome(std::int64_t itemId, const std::string& outcome);
    void MarkSettled(const std::string& sha256);
    // The file of an item that was not sent was moved to `path` (the failed folder): it waits there for the
    // item's next outcome.
    void MoveFile(const std::string& sha256, const std::string& path, const std::string& fileIdentity);
    // The file was touched or written again with the same invoice: it is still the one taken.
    void UpdateFileIdentity(const std::string& sha256, const std::string& fileIdentity);

private:
    std::vector<TInvoiceContent> Select(const std::string& condition,
                                        const std::vector<db::TDbValue>& values) const;

    std::shared_ptr<db::TDatabase> FDatabase;
};

} // namespace host
