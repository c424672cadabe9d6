// Look-ups that tie MediData traffic to the host's bills and their customers.
#include "host/core/Numbers.hpp"
#include "host/db/RecordSet.hpp"
#include "module/_dmMediPortMain.hpp"

#include <limits>

namespace medidata {

namespace {

// A record set prepared the way every look-up here needs it: only the named columns of one table.
std::unique_ptr<host::TNxRecordSet> PrepareRecordSet(host::TComponent* AOwner, const std::string& schema,
                                                     std::initializer_list<const char*> selectFields) {
    auto recordSet = std::make_unique<host::TNxRecordSet>(AOwner);
    // With auto-open off, callers can add filters and a filter handler before opening the record
    // set themselves.
    recordSet->SetAutoOpen(false);
    recordSet->SetSchemaName(schema);
    recordSet->SetSelectAllFields(false);
    for (const char* field : selectFields) {
        recordSet->AddSelectField(field);
    }
    return recordSet;
}

// The numeric part of a printed bill number ("1234" or "1234-2"), or 0 when there is none.
std::int32_t BillNumberOf(const std::string& billNumber) {
    // When there is no dash, find yields npos and substr keeps the whole text: "1234-2" gives
    // "1234", "1234" stays "1234". "-5" gives an empty text, because the dash is at index 0.
    const std::string numberText = billNumber.substr(0, billNumber.find('-'));
    const auto number = host::TryStrToInt64(numberText);
    // Unparsable text and values outside the int32 range both become 0. Because 0 means "no
    // number", a printed bill number of 0 is also treated as none.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(*number);
}

} // namespace

std::int64_t TdmMediPortMain::GetBillIDByBillNumber(const std::string& ABillNumber) {
    if (ABillNumber.empty()) {
        return -1;
    }
    const std::int32_t number = BillNumberOf(ABillNumber);
    if (number == 0) {
        return -1;
    }
    auto recordSet = PrepareRecordSet(this, "bill_list", {"id"});
    // Matches on the stored bill number as an int64, so "1234-2" finds the same bill as "1234".
    recordSet->ActiveSchema().AddFilter("billnumber", host::TVariant(static_cast<std::int64_t>(number)));
    recordSet->Open();
    return recordSet->GetDatabaseID(0);
}

std::int64_t GetCustomerAccountIDOfBill(host::TComponent* AOwner, std::int64_t BillID) {
    auto recordSet = PrepareRecordSet(AOwner, "bill_list", {"id"});
    // The stored account id is wanted, not the account's display name.
    recordSet->AddSelectField("customeraccountid").LoadLookupValues = false;
    recordSet->ActiveSchema().AddFilter("id", host::TVariant(BillID));
    recordSet->Open();
    return recordSet->GetValue(0, recordSet->FieldIndex("customeraccountid"), false).AsInt64();
}

bool TdmMediPortMain::GetBillCustomerSettings(std::int64_t BillID, bool& ASendBillCopy) {
    // With the print center on, the answer is yes without any query.
    if (GetAutoEnablePrintCenter()) {
        ASendBillCopy = true;
        return true;
    }
    auto recordSet = PrepareRecordSet(this, "adrpro_addresses_det", {"sendbillcopy"});
    // Tag carries the bill id to BillCustomerFilterHandler, which Open triggers through
    // OnPrepareFilters.
    recordSet->Tag = BillID;
    recordSet->OnPrepareFilters = [this](host::TNxRecordSet& sender) { BillCustomerFilterHandler(sender); };
    recordSet->Open();
    if (recordSet->RecordCount() == 0) {
        // No address row for the customer: false is returned and ASendBillCopy is left unwritten.
        return false;
    }
    ASendBillCopy = recordSet->GetValue(0, recordSet->FieldIndex("sendbillcopy"), false).AsBoolean();
    return true;
}

void TdmMediPortMain::BillCustomerFilterHandler(host::TNxRecordSet& Sender) {
    host::TNxSchema& schema = Sender.ActiveSchema();
    host::TNxFilterItem& customerOfBill =
        schema.AddFilter("id", host::TVariant("customerid"), host::nftInList, host::nflAnd, false);
    customerOfBill.SetNestedQuery(true);
    customerOfBill.SetSchemaName("bill_list");
    // The inner filter selects the single bill whose id equals the record set's Tag.
    customerOfBill.Filters().Add("id", host::TVariant(Sender.Tag), host::nftEqual, host::nflAnd, false);
}

} // namespace medidata
