/*
 * Builds one outgoing communication item from invoice files. Every file is first checked against
 * the size limit, and only then is each file read whole into its own attachment. The subject and
 * the meta values come from the bill number and the language. When the bill number's leading
 * digits match a bill in the host's bill_list, that bill's database id is added as BILLID. The
 * same meta value bytes go on every attachment.
 */
#include "OutgoingItem.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/db/RecordSet.hpp"
#include "host/util/FileUtils.hpp"

#include <filesystem>

namespace hostapp {

namespace {

// The database id of the first bill with the printed number, or nothing.
std::optional<std::int64_t> BillIdOf(THostSession& session, const std::string& billNumber) {
    auto records = host::RecordSetOnColumns(session.Host().GetDatabase(), "bill_list", {"id", "billnumber"});
    // Only the part before the first '-' counts, so "1042-3" looks up bill 1042. With no '-', find
    // gives npos and the whole text is parsed. Text that is no integer gives nothing, and no query
    // is run.
    const std::optional<std::int64_t> number =
        host::TryStrToInt64(billNumber.substr(0, billNumber.find('-')));
    if (!number) {
        return std::nullopt;
    }
    records->ActiveSchema().AddFilter("billnumber", *number);
    records->Open();
    // When several bills share that number, the id of the first record is taken.
    return records->RecordCount() > 0 ? std::optional<std::int64_t>(records->GetDatabaseID(0)) : std::nullopt;
}

// Refused before it is read: a file the Box would refuse anyway must not be loaded whole, nor stored.
void CheckInvoiceSize(const std::string& file, std::uint64_t maxBytes) {
    std::error_code error;
    // This form of file_size does not throw. A file whose size cannot be read passes this check,
    // and any failure is left to the later read.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > maxBytes) {
        throw host::Exception("The invoice file " + file + " has " + std::to_string(size) +
                              " bytes, more than the " + std::to_string(maxBytes) +
                              " a MediData upload may have; nothing was stored or sent");
    }
}

} // namespace

std::shared_ptr<host::TCommItemData> MakeOutgoingItem(THostSession& session,
                                                      const TOutgoingInvoice& arguments) {
    auto item = std::make_shared<host::TCommItemData>();
    item->Subject =
        "Rechnung " + (arguments.BillNumber.empty() ? std::string("ohne Nummer") : arguments.BillNumber);
    if (!arguments.Receiver.empty()) {
        item->Recipients.Add().SetAddress(arguments.Receiver);
    }
    host::TNamedVariantList metaValues;
    if (!arguments.BillNumber.empty()) {
        metaValues.SetValue("BILLNUMBER", arguments.BillNumber);
        if (const auto billId = BillIdOf(session, arguments.BillNumber)) {
            metaValues.SetValue("BILLID", *billId);
        }
    }
    if (!arguments.Language.empty()) {
        metaValues.SetValue("DATALANGUAGE", arguments.Language);
    }
    // Every file is checked before any is read, so one oversized file among several stops the
    // whole item with nothing loaded.
    for (const std::string& file : arguments.Files) {
        CheckInvoiceSize(file, arguments.MaxInvoiceBytes);
    }
    for (const std::string& file : arguments.Files) {
        host::TAttachement& attachment = item->Attachements.Add();
        const host::TBytes content = host::ReadFileBytes(file, "the invoice file");
        attachment.GetData().Write(content.data(), content.size());
        attachment.SetFileName(std::filesystem::path(file).filename().string());
        // The stem drops only the last extension: "R-1042.xml" gives the reference "R-1042" and
        // the file name "R-1042.xml".
        attachment.Reference = std::filesystem::path(file).stem().string();
        // Empty bytes stand for no meta values, which happens when there is neither a bill number
        // nor a language.
        attachment.MetaValues = metaValues.Count() > 0 ? metaValues.ToBytes() : host::TBytes{};
    }
    return item;
}

} // namespace hostapp
