/*
 * Tests TNxRecordSet on a fresh host database of each back end. The schema catalogue must match
 * the real tables. Saved records must get ids and read back typed, and only changed records may
 * cost a statement. Filters must match literally for equality, lists, negation, and/or links, null
 * and nested queries, and lookup columns must show the referenced name. Bad indices and names must
 * raise, a derived class's refresh hook must run after each refresh, and an older layout must be
 * upgraded. The helpers Prepare, AddAddress and AddBill build record sets and rows through the
 * record set itself.
 */
#include "host/db/RecordSet.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/db/HostSchema.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace host {
namespace {

// A record set on a fresh host database of each back end.
class RecordSet : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
    }

    // Only the named columns of one table, opened by hand: the way the module prepares its look-ups.
    std::unique_ptr<TNxRecordSet> Prepare(const std::string& table,
                                          std::initializer_list<const char*> fields) {
        // Opens only the listed columns of one table; the tests then read those columns by their
        // position in this list.
        return RecordSetOnColumns(FDatabase, table, fields);
    }

    // A bag number left out stays null, which the null and negation filter cases rely on; the id
    // is read after saving because it is -1 before.
    std::int64_t AddAddress(const std::string& name, std::optional<std::int64_t> bag = std::nullopt,
                            bool sendBillCopy = false) {
        auto records = Prepare("adrpro_addresses_det", {"companyname", "bagnumber", "sendbillcopy"});
        const int record = records->AddRecord();
        records->SetValue(record, 0, TVariant(name));
        if (bag) {
            records->SetValue(record, 1, TVariant(*bag));
        }
        records->SetValue(record, 2, TVariant(sendBillCopy));
        records->SaveRecord(record);
        return records->GetDatabaseID(record);
    }

    // The customer is written to both the customer and the customer account column, so a lookup
    // test can read the same id through either.
    std::int64_t AddBill(std::int64_t number, std::optional<std::int64_t> customer) {
        auto records = Prepare("bill_list", {"billnumber", "customerid", "customeraccountid"});
        const int record = records->AddRecord();
        records->SetValue(record, 0, TVariant(number));
        if (customer) {
            records->SetValue(record, 1, TVariant(*customer));
            records->SetValue(record, 2, TVariant(*customer));
        }
        records->SaveRecord(record);
        return records->GetDatabaseID(record);
    }

    // Returns the ids in record order; in the list test, "30,10" expects {a, c}, so records follow
    // ascending id rather than the order of the list.
    std::vector<std::int64_t> Ids(TNxRecordSet& records) {
        std::vector<std::int64_t> ids;
        for (int record = 0; record < records.RecordCount(); ++record) {
            ids.push_back(records.GetDatabaseID(record));
        }
        return ids;
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::shared_ptr<db::TDatabase> FDatabase;
};

// Selects every catalogue column of each table by its quoted name; a missing column makes the
// query raise.
TEST_P(RecordSet, EveryCatalogueColumnExistsInTheDatabase) {
    for (const auto& table : db::TSchemaCatalogue::Host().Tables()) {
        SCOPED_TRACE(table.Name);
        std::string columns;
        for (const auto& column : table.Columns) {
            columns += (columns.empty() ? "" : ", ") + db::QuoteIdentifier(column.Name);
        }
        EXPECT_NO_THROW(FDatabase->Query("SELECT " + columns + " FROM " + db::QuoteIdentifier(table.Name)));
    }
}

TEST_P(RecordSet, SavedRecordsGetIdsAndReadBackTyped) {
    auto records = Prepare("adrpro_addresses_det", {"id", "companyname", "bagnumber", "sendbillcopy", "zip"});
    const int first = records->AddRecord();
    // A record that is not yet saved has id -1.
    EXPECT_EQ(records->GetDatabaseID(first), -1);
    records->SetValue(first, 1, TVariant("Praxis Meier"));
    // Text given for the number column reads back later as the integer 1234.
    records->SetValue(first, 2, TVariant("1234"));
    records->SetValue(first, 3, TVariant(true));
    EXPECT_TRUE(records->IsRecordChanged(first));
    records->SaveRecord(first);
    const std::int64_t id = records->GetDatabaseID(first);
    EXPECT_GT(id, 0);
    // After saving, the selected id column at index 0 holds the new id, and the record no longer
    // counts as changed.
    EXPECT_EQ(records->GetValue(first, 0, false), TVariant(id));
    EXPECT_FALSE(records->IsRecordChanged(first));

    auto reread = Prepare("adrpro_addresses_det", {"companyname", "bagnumber", "sendbillcopy", "zip"});
    reread->Open();
    ASSERT_EQ(reread->RecordCount(), 1);
    EXPECT_EQ(reread->GetDatabaseID(0), id);
    EXPECT_EQ(reread->GetValue(0, 0, false), TVariant("Praxis Meier"));
    EXPECT_EQ(reread->GetValue(0, 1, false), TVariant(std::int64_t{1234}));
    EXPECT_EQ(reread->GetValue(0, 2, false), TVariant(true));
    // An address entered without a postal code has the empty one.
    EXPECT_EQ(reread->GetValue(0, 3, false), TVariant(""));
}

TEST_P(RecordSet, ChangesAreSavedAndUnchangedRecordsCostNoStatement) {
    const std::int64_t id = AddAddress("Before", 7);
    auto records = Prepare("adrpro_addresses_det", {"companyname", "bagnumber"});
    records->Open();
    const auto statements = FDatabase->StatementCount();
    // Setting the value the record already holds does not mark it changed, so SaveRecord runs no
    // statement.
    records->SetValue(0, 0, TVariant("Before"));
    EXPECT_FALSE(records->IsRecordChanged(0));
    records->SaveRecord(0);
    EXPECT_EQ(FDatabase->StatementCount(), statements);

    records->SetValue(0, 0, TVariant("After"));
    EXPECT_TRUE(records->IsRecordChanged(0));
    records->SaveRecord(0);
    // An actual change costs exactly one statement.
    EXPECT_EQ(FDatabase->StatementCount(), statements + 1);

    auto reread = Prepare("adrpro_addresses_det", {"companyname", "bagnumber"});
    reread->Open();
    EXPECT_EQ(reread->GetDatabaseID(0), id);
    EXPECT_EQ(reread->GetValue(0, "companyname"), TVariant("After"));
    EXPECT_EQ(reread->GetValue(0, "bagnumber"), TVariant(std::int64_t{7}));
}

TEST_P(RecordSet, EqualityMatchesTextLiterally) {
    // The names include quotes, separators, LIKE wildcards, SQL fragments and a case pair; each
    // filter must find exactly its own address, and "Müller" must not find "müller".
    const std::string names[] = {"O'Brien AG",  "a;b;c",        "100%",
                                 "under_score", "x' OR '1'='1", "'); DROP TABLE bill_list; --",
                                 "Müller",      "müller",       "?"};
    std::map<std::string, std::int64_t> ids;
    for (const auto& name : names) {
        ids[name] = AddAddress(name);
    }
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto records = Prepare("adrpro_addresses_det", {"companyname"});
        records->ActiveSchema().AddFilter("companyname", TVariant(name));
        records->Open();
        EXPECT_EQ(Ids(*records), std::vector<std::int64_t>{ids[name]});
    }
    // Wildcard patterns and the empty text must match nothing, so equality is not a pattern match.
    for (const char* pattern : {"100_", "%", "under%", "M_ller", ""}) {
        SCOPED_TRACE(pattern);
        auto records = Prepare("adrpro_addresses_det", {"companyname"});
        records->ActiveSchema().AddFilter("companyname", TVariant(pattern));
        records->Open();
        EXPECT_EQ(records->RecordCount(), 0);
    }
    EXPECT_EQ(Prepare("bill_list", {"id"})->SchemaName(), "bill_list");
}

TEST_P(RecordSet, ValueInListFilters) {
    const std::int64_t a = AddAddress("A", 10);
    const std::int64_t b = AddAddress("B", 20);
    const std::int64_t c = AddAddress("C", 30);
    AddAddress("no BAG number");
    struct TCase {
        TVariant List;
        bool Negated;
        std::vector<std::int64_t> Expected;
    };
    const TCase cases[] = {
        {TVariant("30,10"), false, {a, c}},
        {TVariant("20"), false, {b}},
        {TVariant(std::int64_t{20}), false, {b}},
        {TVariant("99,98"), false, {}},
        {TVariant(""), false, {}},
        {TVariant("10"), true, {b, c}},
    };
    for (const auto& filter : cases) {
        SCOPED_TRACE(filter.List.AsString() + (filter.Negated ? " negated" : ""));
        auto records = Prepare("adrpro_addresses_det", {"bagnumber"});
        records->ActiveSchema().AddFilter("bagnumber", filter.List, nftInList, nflAnd, filter.Negated);
        records->Open();
        EXPECT_EQ(Ids(*records), filter.Expected);
    }
    auto forged = Prepare("adrpro_addresses_det", {"bagnumber"});
    // A list that is not purely numbers raises on Open instead of becoming part of the statement.
    forged->ActiveSchema().AddFilter("bagnumber", TVariant("1) OR (1=1"), nftInList);
    EXPECT_THROW(forged->Open(), Exception);
}

// Record sets on the same table and fields whose filters differ only in their kind, link, negation, null
// value or list length must each read their own records, also when they alternate and come back.
TEST_P(RecordSet, FiltersOfOtherShapesOnTheSameFieldsReadTheirOwnRecords) {
    const std::int64_t a = AddAddress("A", 10);
    const std::int64_t b = AddAddress("B", 20);
    const std::int64_t n = AddAddress("N");
    AddBill(5, a);
    struct TCase {
        const char* Name;
        std::function<void(TNxSchema&)> Filter;
        std::vector<std::int64_t> Expected;
    };
    const auto bagIs = [](std::int64_t bag) { return TVariant(bag); };
    const TCase cases[] = {
        {"BAG 10", [&](TNxSchema& s) { s.AddFilter("bagnumber", bagIs(10)); }, {a}},
        {"BAG null", [&](TNxSchema& s) { s.AddFilter("bagnumber", TVariant()); }, {n}},
        {"not BAG 10",
         [&](TNxSchema& s) { s.AddFilter("bagnumber", bagIs(10), nftEqual, nflAnd, true); },
         {b}},
        {"name B", [&](TNxSchema& s) { s.AddFilter("companyname", TVariant("B")); }, {b}},
        {"BAG 10 or name B",
         [&](TNxSchema& s) {
             s.AddFilter("bagnumber", bagIs(10));
             s.AddFilter("companyname", TVariant("B"), nftEqual, nflOr);
         },
         {a, b}},
        {"BAG 10 and name B",
         [&](TNxSchema& s) {
             // The second filter uses the default link, and, so no address is both BAG 10 and name
             // B.
             s.AddFilter("bagnumber", bagIs(10));
             s.AddFilter("companyname", TVariant("B"));
         },
         {}},
        {"id in one", [&](TNxSchema& s) { s.AddFilter("id", TVariant(std::to_string(b)), nftInList); }, {b}},
        {"id in two",
         [&](TNxSchema& s) {
             s.AddFilter("id", TVariant(std::to_string(n) + "," + std::to_string(a)), nftInList);
         },
         {a, n}},
        {"id of bill 5's customer",
         [&](TNxSchema& s) {
             // Selects ids that appear in bill_list's customerid among bills numbered 5; the value
             // names the nested table's column rather than a value.
             TNxFilterItem& item = s.AddFilter("id", TVariant("customerid"), nftInList);
             item.SetNestedQuery(true);
             item.SetSchemaName("bill_list");
             item.Filters().Add("billnumber", TVariant(std::int64_t{5}));
         },
         {a}},
        {"no filter", [](TNxSchema&) {}, {a, b, n}},
    };
    const auto check = [&](const TCase& c) {
        SCOPED_TRACE(c.Name);
        auto records = Prepare("adrpro_addresses_det", {"companyname"});
        c.Filter(records->ActiveSchema());
        records->Open();
        EXPECT_EQ(Ids(*records), c.Expected);
    };
    // Running the cases forwards and then backwards, twice, makes each case follow a different one
    // and come back after the others.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            check(c);
        }
        for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
            check(*c);
        }
    }
}

// The filter is added in OnPrepareFilters from Tag when the set opens, and it finds the customer
// of exactly that bill.
TEST_P(RecordSet, NestedQueryFindsTheCustomerOfABill) {
    const std::int64_t wanted = AddAddress("Customer", std::nullopt, true);
    const std::int64_t other = AddAddress("Someone else");
    const std::int64_t bill = AddBill(1234, wanted);
    AddBill(1235, other);

    auto records = Prepare("adrpro_addresses_det", {"sendbillcopy"});
    records->Tag = bill;
    // Runs at Open, so the filter uses the Tag as set just above.
    records->OnPrepareFilters = [](TNxRecordSet& sender) {
        TNxFilterItem& item = sender.ActiveSchema().AddFilter("id", TVariant("customerid"), nftInList);
        item.SetNestedQuery(true);
        item.SetSchemaName("bill_list");
        item.Filters().Add("id", TVariant(sender.Tag));
    };
    records->Open();
    EXPECT_EQ(Ids(*records), std::vector<std::int64_t>{wanted});
    EXPECT_EQ(records->GetValue(0, "sendbillcopy"), TVariant(true));
}

TEST_P(RecordSet, LookupValuesShowTheReferencedNameUnlessSwitchedOff) {
    const std::int64_t customer = AddAddress("Praxis Keller");
    AddBill(77, customer);
    auto records = Prepare("bill_list", {"customerid"});
    // The third argument true asks for the display value: customerid shows the company name, while
    // customeraccountid, with lookups switched off, still shows the id.
    records->AddSelectField("customeraccountid").LoadLookupValues = false;
    records->Open();
    ASSERT_EQ(records->RecordCount(), 1);
    EXPECT_EQ(records->GetValue(0, 0, true), TVariant("Praxis Keller"));
    EXPECT_EQ(records->GetValue(0, 0, false), TVariant(customer));
    EXPECT_EQ(records->GetValue(0, 1, true), TVariant(customer));
}

// For an empty result, row 0 reads as id -1 and a null value. An unselected column gives index -1,
// while an out-of-range index, writing to a missing row, unknown names and a forged filter field
// all raise.
TEST_P(RecordSet, MissingRecordsReadAsNullAndMinusOneWhileBadNamesRaise) {
    auto records = Prepare("bill_list", {"id", "customeraccountid"});
    records->ActiveSchema().AddFilter("id", TVariant(std::int64_t{424242}));
    records->Open();
    EXPECT_EQ(records->RecordCount(), 0);
    EXPECT_EQ(records->GetDatabaseID(0), -1);
    EXPECT_TRUE(records->GetValue(0, 1, false).IsNull());
    EXPECT_EQ(records->FieldIndex("billnumber"), -1);
    EXPECT_THROW(records->GetValue(0, 2, false), Exception);
    EXPECT_THROW(records->SetValue(0, 1, TVariant(1)), Exception);

    EXPECT_THROW(records->AddSelectField("no_such_column"), Exception);
    EXPECT_THROW(Prepare("no_such_table", {}), Exception);
    auto badFilter = Prepare("bill_list", {"id"});
    badFilter->ActiveSchema().AddFilter("billnumber; DROP TABLE bill_list", TVariant(1));
    EXPECT_THROW(badFilter->Open(), Exception);
    // Field 0 here is the id column, and writing it on a new record raises.
    EXPECT_THROW(records->SetValue(records->AddRecord(), 0, TVariant(5)), Exception);
}

// A set without field setup opens as soon as it gets its table and selects all four of bill_list's
// columns.
TEST_P(RecordSet, TheHostSwitchesOpenAtOnceWithEveryColumn) {
    AddBill(5, std::nullopt);
    TNxRecordSet records(FDatabase, nullptr);
    records.SetSchemaName("bill_list");
    EXPECT_TRUE(records.Active());
    EXPECT_EQ(records.RecordCount(), 1);
    EXPECT_EQ(records.FieldCount(), 4);
    EXPECT_EQ(records.GetValue(0, "billnumber"), TVariant(std::int64_t{5}));
}

// A derived record set that locates its fields whenever it is refreshed.
class TLocatingRecordSet : public TNxRecordSet {
public:
    using TNxRecordSet::TNxRecordSet;
    // Starts at -2 so a test can tell "never refreshed" apart from -1, which means "not found".
    int CityField = -2;
    int Refreshes = 0;

protected:
    // The base hook runs first; by the time FieldIndex is called, the fields of the refreshed set
    // are known.
    void DoOnAfterRefreshed() override {
        TNxRecordSet::DoOnAfterRefreshed();
        CityField = FieldIndex("city");
        ++Refreshes;
    }
};

// AutoOpen is switched off so that the set does not open when the table name is set, unlike the
// previous test. The first open has only id, so city is -1. After Close, id is kept and
// companyname and city are added, so city is at index 2, and the hook has run twice.
TEST_P(RecordSet, DerivedRecordSetsLocateTheirFieldsAfterEachRefresh) {
    TLocatingRecordSet records(FDatabase, nullptr);
    records.SetAutoOpen(false);
    records.SetSchemaName("adrpro_addresses_det");
    records.SetSelectAllFields(false);
    records.AddSelectField("id");
    records.Open();
    EXPECT_EQ(records.CityField, -1);
    records.Close();
    records.ClearFilters();
    records.AddSelectField("companyname");
    records.AddSelectField("city");
    records.Open();
    EXPECT_EQ(records.CityField, 2);
    EXPECT_EQ(records.Refreshes, 2);
}

TEST_P(RecordSet, AnOlderLayoutGetsTheBillAndAddressTablesAndKeepsItsSettings) {
    // This settings row must survive the upgrade.
    FDatabase->Execute(
        "INSERT INTO host_settings (section, name, kind, value) VALUES ('MediPort', 'Mode', 'I', '1')");
    // Removes the bill and address tables, the item tables, the event log's once_key and every
    // table added since layout 6, and marks the schema as version 1.
    FDatabase->Execute("DROP TABLE bill_list");
    FDatabase->Execute("DROP TABLE adrpro_addresses_det");
    FDatabase->Execute("DROP TABLE adrpro_address_assignments");
    FDatabase->Execute("DROP TABLE adrpro_address_markers");
    FDatabase->Execute("DROP TABLE host_item_attachments");
    FDatabase->Execute("DROP TABLE host_items");
    FDatabase->Execute("DROP INDEX host_event_log_once_key");
    FDatabase->Execute("ALTER TABLE host_event_log DROP COLUMN once_key");
    for (const std::string& table : test::TablesSinceLayout6) {
        FDatabase->Execute("DROP TABLE " + table);
    }
    FDatabase->Execute("UPDATE host_meta SET value = '1' WHERE name = 'schema_version'");
    // Closes the connection, so the reopening below is what detects the old version and upgrades
    // it.
    FDatabase.reset();

    FDatabase = FFile->Open();
    EXPECT_EQ(db::StoredSchemaVersion(*FDatabase), db::CurrentSchemaVersion);
    // The recreated bill_list accepts a row and gives it an id.
    EXPECT_GT(AddBill(1, std::nullopt), 0);
    EXPECT_EQ(FDatabase->Query("SELECT value FROM host_settings WHERE name = 'Mode'").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordSet,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
