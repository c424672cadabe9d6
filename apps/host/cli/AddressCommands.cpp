/*
 * Registers the `addresses` command with `add` and `list`, which write and read rows of the
 * adrpro_addresses_det table through a record set limited to eight columns. CLI11 fills a shared
 * TAddressArguments while parsing, and the callback reads it later when the sub-command runs,
 * opening its own THostSession. `add` always sets the company name and the bill-copy flag, sets
 * the other fields only when given, saves, and prints the new database id. `list` turns each given
 * option into an exact-match filter before opening the record set and printing it.
 */
#include "Commands.hpp"
#include "RecordPrinter.hpp"

#include <iostream>

namespace hostapp {

namespace {

// One shape for both sub-commands, but each gets its own instance: add fills Name and the optional
// fields, and list fills the filters and Json.
struct TAddressArguments {
    std::string Name;
    std::optional<std::string> Gln;
    std::optional<std::int64_t> Bag;
    std::optional<std::string> Street;
    std::optional<std::string> Zip;
    std::optional<std::string> City;
    bool SendBillCopy = false;
    bool Json = false;
    // Kept apart from Name so that list can tell an absent --name (no filter) from a given one;
    // Name is a plain string because add requires it.
    std::optional<std::string> NameFilter;
};

// The FieldIndex lookups and filters below use these column names, so a column the commands touch
// must be listed here.
std::unique_ptr<host::TNxRecordSet> AddressRecords(THostSession& session) {
    return host::RecordSetOnColumns(
        session.Host().GetDatabase(), "adrpro_addresses_det",
        {"id", "companyname", "pravelgln", "bagnumber", "adress", "zip", "city", "sendbillcopy"});
}

// An option that was not given writes nothing to its column.
template <typename T>
void SetIfGiven(host::TNxRecordSet& records, int record, const char* field, const std::optional<T>& value) {
    if (value) {
        records.SetValue(record, records.FieldIndex(field), host::TVariant(*value));
    }
}

// With no option given, no filter is added and list shows every row; the list callback calls this
// before Open.
template <typename T>
void FilterIfGiven(host::TNxRecordSet& records, const char* field, const std::optional<T>& value) {
    if (value) {
        records.ActiveSchema().AddFilter(field, host::TVariant(*value));
    }
}

} // namespace

void AddAddressCommands(CLI::App& app, const THostOptions& options) {
    auto* addresses =
        app.add_subcommand("addresses", "the host's address details, as the module reads and writes them");
    // A bare `addresses` is rejected: exactly one of add or list must follow.
    addresses->require_subcommand(1);

    auto* add = addresses->add_subcommand("add", "enter an address; prints its database id");
    // Held by shared_ptr because the callback runs after this function returns, and the options
    // write into this object's members.
    auto addArguments = std::make_shared<TAddressArguments>();
    add->add_option("--name", addArguments->Name, "company name")->required();
    add->add_option("--gln", addArguments->Gln, "MediData GLN");
    add->add_option("--bag", addArguments->Bag, "BAG number");
    add->add_option("--street", addArguments->Street, "street and number");
    add->add_option("--zip", addArguments->Zip, "postal code");
    add->add_option("--city", addArguments->City, "town");
    add->add_flag("--send-bill-copy", addArguments->SendBillCopy, "the customer wants a copy of every bill");
    // options is captured by reference, so the caller's THostOptions must outlive the parse and
    // the run.
    add->callback([&options, addArguments] {
        THostSession session(options);
        auto records = AddressRecords(session);
        const int record = records->AddRecord();
        records->SetValue(record, records->FieldIndex("companyname"), host::TVariant(addArguments->Name));
        SetIfGiven(*records, record, "pravelgln", addArguments->Gln);
        SetIfGiven(*records, record, "bagnumber", addArguments->Bag);
        SetIfGiven(*records, record, "adress", addArguments->Street);
        SetIfGiven(*records, record, "zip", addArguments->Zip);
        SetIfGiven(*records, record, "city", addArguments->City);
        // Written even when false, so every new row gets an explicit sendbillcopy value.
        records->SetValue(record, records->FieldIndex("sendbillcopy"),
                          host::TVariant(addArguments->SendBillCopy));
        records->SaveRecord(record);
        // The new id is the command's only output, read after SaveRecord.
        std::cout << records->GetDatabaseID(record) << std::endl;
    });

    auto* list = addresses->add_subcommand(
        "list",
        "addresses (exact matches): id, companyname, pravelgln, bagnumber, adress, zip, city, sendbillcopy");
    auto listArguments = std::make_shared<TAddressArguments>();
    list->add_option("--gln", listArguments->Gln, "only this GLN");
    list->add_option("--bag", listArguments->Bag, "only this BAG number");
    list->add_option("--name", listArguments->NameFilter, "only this company name");
    list->add_flag("--json", listArguments->Json, "one JSON array instead of tab-separated lines");
    list->callback([&options, listArguments] {
        THostSession session(options);
        auto records = AddressRecords(session);
        FilterIfGiven(*records, "pravelgln", listArguments->Gln);
        FilterIfGiven(*records, "bagnumber", listArguments->Bag);
        FilterIfGiven(*records, "companyname", listArguments->NameFilter);
        records->Open();
        PrintRecords(*records, listArguments->Json, std::cout);
    });
}

} // namespace hostapp
