/*
 * Registers `bills` with add and list over the bill_list table, using a record set on four
 * columns. add requires a bill number, sets the account and customer ids only when given, saves,
 * and prints the new id. list opens every row, with no filter, and prints it as tab-separated
 * lines or as JSON. Each run opens its own THostSession from the shared options.
 */
#include "Commands.hpp"
#include "RecordPrinter.hpp"

#include <iostream>

namespace hostapp {

namespace {

// Number's 0 is never stored, because add makes --number required; list uses only Json.
struct TBillArguments {
    std::int64_t Number = 0;
    std::optional<std::int64_t> CustomerAccount;
    std::optional<std::int64_t> Customer;
    bool Json = false;
};

// The FieldIndex lookups in add depend on these column names.
std::unique_ptr<host::TNxRecordSet> BillRecords(THostSession& session) {
    return host::RecordSetOnColumns(session.Host().GetDatabase(), "bill_list",
                                    {"id", "billnumber", "customeraccountid", "customerid"});
}

// An id that was not given writes nothing to its column.
void SetOptional(host::TNxRecordSet& records, int record, const char* field,
                 const std::optional<std::int64_t>& value) {
    if (value) {
        records.SetValue(record, records.FieldIndex(field), host::TVariant(*value));
    }
}

} // namespace

void AddBillCommands(CLI::App& app, const THostOptions& options) {
    auto* bills = app.add_subcommand("bills", "the host's bills, as the module looks them up");
    // Exactly one of add or list must follow `bills`.
    bills->require_subcommand(1);

    auto* add = bills->add_subcommand("add", "enter a bill; prints its database id");
    auto addArguments = std::make_shared<TBillArguments>();
    add->add_option("--number", addArguments->Number, "bill number (the numeric part as printed)")
        ->required();
    add->add_option("--customer-account", addArguments->CustomerAccount,
                    "address id of the customer account");
    add->add_option("--customer", addArguments->Customer, "address id of the customer");
    add->callback([&options, addArguments] {
        THostSession session(options);
        auto records = BillRecords(session);
        const int record = records->AddRecord();
        records->SetValue(record, records->FieldIndex("billnumber"), host::TVariant(addArguments->Number));
        SetOptional(*records, record, "customeraccountid", addArguments->CustomerAccount);
        SetOptional(*records, record, "customerid", addArguments->Customer);
        records->SaveRecord(record);
        // The new row's id, read after SaveRecord, is the only output.
        std::cout << records->GetDatabaseID(record) << std::endl;
    });

    auto* list = bills->add_subcommand("list", "every bill: id, billnumber, customeraccountid, customerid");
    auto listArguments = std::make_shared<TBillArguments>();
    list->add_flag("--json", listArguments->Json, "one JSON array instead of tab-separated lines");
    list->callback([&options, listArguments] {
        THostSession session(options);
        auto records = BillRecords(session);
        // No filter is added, so every bill is printed.
        records->Open();
        PrintRecords(*records, listArguments->Json, std::cout);
    });
}

} // namespace hostapp
