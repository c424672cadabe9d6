/*
 * Turns invoice files into one outgoing communication item and stores it. ReadInvoiceFiles reads
 * each file into memory once; CompleteReceiver fills a missing receiver from the invoice headers;
 * MakeOutgoingItem builds the item with one attachment per file and bill metadata looked up in the
 * host's bill list. StoreOutgoingItem then adds the item, its queue entry and one content record
 * per file in a single database transaction. The bytes held in TInvoiceFile are the ones attached,
 * hashed and recorded.
 */
#include "OutgoingItem.hpp"

#include "InvoiceDocuments.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/db/RecordSet.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/service/InvoiceContents.hpp"
#include "host/service/SendQueue.hpp"
#include "host/util/Digest.hpp"

#include <filesystem>
#include <set>

namespace hostapp {

namespace {

// The database id of the first bill with the printed number, or nothing.
std::optional<std::int64_t> BillIdOf(THostSession& session, const std::string& billNumber) {
    // Only the id and bill number columns of bill_list are read; the filter below narrows them to
    // the matching number before the set is opened.
    auto records = host::RecordSetOnColumns(session.Host().GetDatabase(), "bill_list", {"id", "billnumber"});
    const std::optional<std::int64_t> number =
        host::TryStrToInt64(billNumber.substr(0, billNumber.find('-')));
    if (!number) {
        return std::nullopt;
    }
    records->ActiveSchema().AddFilter("billnumber", *number);
    records->Open();
    // When several bills match, the first record's id is returned.
    return records->RecordCount() > 0 ? std::optional<std::int64_t>(records->GetDatabaseID(0)) : std::nullopt;
}

} // namespace

std::vector<TInvoiceFile> ReadInvoiceFiles(const std::vector<std::string>& paths, std::uint64_t maxBytes) {
    std::vector<TInvoiceFile> files;
    for (const std::string& path : paths) {
        // Files keep the order of the given paths, and each file's bytes are read here and not
        // again.
        files.push_back({path, host::platform::ReadRegularFile(path, maxBytes, host::platform::TLinks::Follow,
                                                               "invoice file")
                                   .Bytes});
    }
    return files;
}

void CompleteReceiver(TOutgoingInvoice& invoice) {
    if (!invoice.Receiver.empty()) {
        return;
    }
    // A set, so that several files naming the same receiver count once: two files both naming X
    // leave one entry, and X is taken.
    std::set<std::string> receivers;
    for (const TInvoiceFile& file : invoice.Files) {
        // A file whose header cannot be read adds no receiver; the call fails only when no file
        // names one.
        if (const auto header = ReadInvoiceHeader(host::StringOf(file.Content))) {
            receivers.insert(header->Receiver);
        }
    }
    if (receivers.size() > 1) {
        throw host::Exception("The invoices name different receivers; send them one by one, or give the "
                              "receiver with --to");
    }
    if (receivers.empty()) {
        throw host::Exception(
            "The invoice names no receiver (the \"to\" of its transport) and none was given "
            "with --to; nothing was stored or sent");
    }
    invoice.Receiver = *receivers.begin();
}

std::shared_ptr<host::TCommItemData> MakeOutgoingItem(THostSession& session,
                                                      const TOutgoingInvoice& invoice) {
    auto item = std::make_shared<host::TCommItemData>();
    // The subject is always set; the recipient and the meta values are added only when known.
    item->Subject =
        "Rechnung " + (invoice.BillNumber.empty() ? std::string("ohne Nummer") : invoice.BillNumber);
    if (!invoice.Receiver.empty()) {
        item->Recipients.Add().SetAddress(invoice.Receiver);
    }
    host::TNamedVariantList metaValues;
    // BILLID is set only together with BILLNUMBER, and only when the host has a bill with that
    // number.
    if (!invoice.BillNumber.empty()) {
        metaValues.SetValue("BILLNUMBER", invoice.BillNumber);
        if (const auto billId = BillIdOf(session, invoice.BillNumber)) {
            metaValues.SetValue("BILLID", *billId);
        }
    }
    if (!invoice.Language.empty()) {
        metaValues.SetValue("DATALANGUAGE", invoice.Language);
    }
    for (const TInvoiceFile& file : invoice.Files) {
        host::TAttachement& attachment = item->Attachements.Add();
        attachment.GetData().Write(file.Content.data(), file.Content.size());
        attachment.SetFileName(std::filesystem::path(file.Path).filename().string());
        // For "/out/4711.xml" the file name is "4711.xml" and the reference is "4711".
        attachment.Reference = std::filesystem::path(file.Path).stem().string();
        // Every attachment carries the same meta values; with none set, it gets empty bytes.
        attachment.MetaValues = metaValues.Count() > 0 ? metaValues.ToBytes() : host::TBytes{};
    }
    return item;
}

std::int64_t StoreOutgoingItem(THostSession& session, const host::TCommItemData& item,
                               const TOutgoingInvoice& invoice, TQueueing queueing,
                               const std::optional<TOutboxSource>& outbox) {
    const auto database = session.Host().GetDatabase();
    std::int64_t id = 0;
    // The id is set inside the lambda and read after it. An exception thrown inside leaves the
    // transaction, so the item, its queue entry and its content records are stored together or not
    // at all.
    database->InTransaction([&] {
        id = host::TItemStore(database).Add(item, host::TItemDirection::Outgoing);
        // SendNow stores the item without a queue entry. Only ForService enqueues it, with the
        // outbox path when the item came from there, else an empty string.
        if (queueing == TQueueing::ForService) {
            host::TSendQueue(database).Enqueue(id, outbox ? outbox->Path : std::string());
        }
        host::TInvoiceContents contents(database);
        for (const TInvoiceFile& file : invoice.Files) {
            // Each record is keyed on the SHA-256 of the bytes and also holds the canonical XML
            // digest. For a file that did not come from the outbox a false result is ignored; only
            // an outbox file must be newly recorded.
            const bool recorded =
                contents.Record({host::Sha256Hex(file.Content), id, file.Path, outbox ? outbox->Identity : "",
                                 host::Now(), outbox.has_value(), "", !outbox.has_value(),
                                 CanonicalXmlSha256(host::StringOf(file.Content))});
            // An outbox file whose bytes another process recorded meanwhile is that one's to send; the next
            // look at the outbox finds it known.
            if (!recorded && outbox) {
                throw host::Exception("The invoice " + file.Path + " was taken by another process meanwhile");
            }
        }
    });
    return id;
}

} // namespace hostapp
