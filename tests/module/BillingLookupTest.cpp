/*
 * Tests the data module's bill look-ups on both database backends: a bill's ID by its number, a
 * bill's customer account, and a bill's customer settings. The fixture's AddAddress and AddBill
 * insert rows through a record set and return their database IDs, which the tests pass to the
 * module. StatementCount on the database measures how many statements a call issues, so invalid
 * input, or a setting already read, can be required to cost no bill query. The last test checks
 * that look-ups leave no extra components on the module.
 */
#include "ModuleFixture.hpp"
#include "host/db/RecordSet.hpp"

using medidata::TdmMediPortMain;

namespace {

// Bills and addresses entered into the host database, then looked up through the data module.
class TBillingLookup : public TModuleFixtureOnBothBackends {
protected:
    // Inserts one row into adrpro_addresses_det with only the company name and the bill-copy flag
    // set, and returns its database ID.
    std::int64_t AddAddress(const std::string& name, bool sendBillCopy) {
        auto records =
            host::RecordSetOnColumns(FDatabase, "adrpro_addresses_det", {"companyname", "sendbillcopy"});
        const int record = records->AddRecord();
        records->SetValue(record, 0, host::TVariant(name));
        records->SetValue(record, 1, host::TVariant(sendBillCopy));
        records->SaveRecord(record);
        // The ID is read after SaveRecord, once the row has been stored.
        return records->GetDatabaseID(record);
    }

    // The customer and account columns are written only when given, so an empty optional leaves
    // them unset.
    std::int64_t AddBill(std::int64_t number, std::optional<std::int64_t> customer,
                         std::optional<std::int64_t> account) {
        auto records = host::RecordSetOnColumns(FDatabase, "bill_list",
                                                {"billnumber", "customerid", "customeraccountid"});
        const int record = records->AddRecord();
        records->SetValue(record, 0, host::TVariant(number));
        if (customer) {
            records->SetValue(record, 1, host::TVariant(*customer));
        }
        if (account) {
            records->SetValue(record, 2, host::TVariant(*account));
        }
        records->SaveRecord(record);
        return records->GetDatabaseID(record);
    }
};

TEST_P(TBillingLookup, BillNumbersAreLookedUpByTheirNumericPartAndInvalidOnesCostNoQuery) {
    TdmMediPortMain& module = CreateDataModule();
    // A second bill, numbered 7, which the text "-7" must still not find.
    AddBill(7, std::nullopt, std::nullopt);
    const std::int64_t bill = AddBill(1234, std::nullopt, std::nullopt);
    struct TCase {
        const char* Text;
        std::int64_t Expected;
        bool Queries;
    };
    const TCase cases[] = {
        {"1234", bill, true}, {"1234-2", bill, true},    {"1234-2-9", bill, true},   {"4321", -1, true},
        {"", -1, false},      {"-7", -1, false},         {"12a-3", -1, false},       {"0", -1, false},
        {"0-5", -1, false},   {"2147483648", -1, false}, {"-2147483649", -1, false}, {" 1234", -1, false},
    };
    for (const auto& lookup : cases) {
        SCOPED_TRACE(lookup.Text);
        const auto before = FDatabase->StatementCount();
        // Only the part before the first dash is the number, so "1234-2-9" finds bill 1234. Empty
        // text, a leading dash or blank, letters, zero, and values outside the 32-bit int range
        // such as 2^31 give -1 without any statement. "4321" is valid but unknown, so it costs one
        // query and still gives -1.
        EXPECT_EQ(module.GetBillIDByBillNumber(lookup.Text), lookup.Expected);
        // Exactly one statement for a valid number, and none for an invalid one.
        EXPECT_EQ(FDatabase->StatementCount() - before, lookup.Queries ? 1u : 0u);
    }
}

TEST_P(TBillingLookup, CustomerAccountIsTheStoredIdNotItsDisplayName) {
    TdmMediPortMain& module = CreateDataModule();
    const std::int64_t account = AddAddress("Krankenkasse Beispiel", false);
    const std::int64_t bill = AddBill(55, std::nullopt, account);
    const std::int64_t withoutAccount = AddBill(56, std::nullopt, std::nullopt);

    // The stored account ID comes back, not the address's company name.
    EXPECT_EQ(medidata::GetCustomerAccountIDOfBill(&module, bill), account);
    // A bill without an account and a bill that does not exist both give 0.
    EXPECT_EQ(medidata::GetCustomerAccountIDOfBill(&module, withoutAccount), 0);
    EXPECT_EQ(medidata::GetCustomerAccountIDOfBill(&module, -1), 0);
}

TEST_P(TBillingLookup, CustomerSettingsComeFromTheAddressOfTheBillsCustomer) {
    TdmMediPortMain& module = CreateDataModule();
    const std::int64_t wantsCopy = AddAddress("Patient A", true);
    const std::int64_t noCopy = AddAddress("Patient B", false);
    const std::int64_t billWithCopy = AddBill(100, wantsCopy, std::nullopt);
    const std::int64_t billWithoutCopy = AddBill(101, noCopy, std::nullopt);
    // 999999 is expected to match no address row.
    const std::int64_t billOfUnknownCustomer = AddBill(102, 999999, std::nullopt);
    const std::int64_t billWithoutCustomer = AddBill(103, std::nullopt, std::nullopt);
    struct TCase {
        const char* Name;
        std::int64_t BillID;
        bool Found;
        bool SendBillCopy;
    };
    const TCase cases[] = {
        {"customer wants a copy", billWithCopy, true, true},
        {"customer wants none", billWithoutCopy, true, false},
        {"customer has no address record", billOfUnknownCustomer, false, false},
        {"bill without customer", billWithoutCustomer, false, false},
        {"no such bill", -1, false, false},
    };
    for (const auto& lookup : cases) {
        SCOPED_TRACE(lookup.Name);
        // A value the look-up must leave alone when it finds nothing.
        bool sendBillCopy = !lookup.SendBillCopy;
        EXPECT_EQ(module.GetBillCustomerSettings(lookup.BillID, sendBillCopy), lookup.Found);
        // On a miss the out parameter must keep the opposite value it was given, so any overwrite
        // would show.
        EXPECT_EQ(sendBillCopy, lookup.Found ? lookup.SendBillCopy : !lookup.SendBillCopy);
    }
}

TEST_P(TBillingLookup, AutomaticPrintCenterAnswersYesWithoutAQuery) {
    TdmMediPortMain& module = CreateDataModule();
    const std::int64_t bill = AddBill(200, AddAddress("Patient C", false), std::nullopt);
    // With the print-center setting on, every bill, even a missing one, is reported as wanting a
    // copy.
    module.SetAutoEnablePrintCenter(true);
    // Read once, so that each call below costs only the check that the settings read are still current.
    EXPECT_TRUE(module.GetAutoEnablePrintCenter());
    for (const std::int64_t billID : {bill, std::int64_t{-1}, std::int64_t{424242}}) {
        SCOPED_TRACE(billID);
        bool sendBillCopy = false;
        const auto before = FDatabase->StatementCount();
        // Answers true and sets the copy flag for -1 and for an unknown ID as well.
        EXPECT_TRUE(module.GetBillCustomerSettings(billID, sendBillCopy));
        EXPECT_TRUE(sendBillCopy);
        // Only the setting is looked at, never the bill.
        EXPECT_EQ(FDatabase->StatementCount() - before, 1u);
    }
}

TEST_P(TBillingLookup, LookUpRecordSetsAreGoneAfterTheCall) {
    TdmMediPortMain& module = CreateDataModule();
    // Counted before the look-ups, so any record set they left on the module would raise the
    // count.
    const int components = module.ComponentCount();
    module.GetBillIDByBillNumber("1");
    bool sendBillCopy = false;
    module.GetBillCustomerSettings(1, sendBillCopy);
    medidata::GetCustomerAccountIDOfBill(&module, 1);
    EXPECT_EQ(module.ComponentCount(), components);
}

// Each test runs once per backend, and BackendName names the instances.
INSTANTIATE_TEST_SUITE_P(Backends, TBillingLookup,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
