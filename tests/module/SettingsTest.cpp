/*
 * Checks how the data module keeps its settings in the host store, once on each database back end.
 * A table of sixteen rows pairs each store key with the getter's value when nothing is stored, a
 * setter call, the kind and text the store then holds, and the value read back. One test walks
 * that table. The others write straight into the store and check how the getters read it: Mode
 * keeps only its low byte, BaseURL loses one trailing slash, and EANs go through string-data
 * encoding while plain text still reads. Further tests check that values are read again at each
 * access, the rule behind CanRetreiveMessages, and that the published properties follow the
 * table's key order.
 */
#include "ModuleFixture.hpp"
#include "host/core/StringData.hpp"

#include <functional>

using medidata::TdmMediPortMain;

namespace {

// One row per setting. The published-properties test compares the store keys with these rows in
// order, so rows must stay in the order the module publishes them.
struct TSettingCase {
    const char* Key;
    std::string AbsentValue;                                // what the getter yields with nothing stored
    std::function<void(TdmMediPortMain&)> Write;            // writes a sample through the setter
    // Compared as a whole pair, so both the kind and the exact text must match.
    std::pair<std::string, std::string> ExpectedStoredForm; // kind and text in the store
    std::function<std::string(TdmMediPortMain&)> Read;      // the getter's value as text
    // May differ from what Write sent: the BaseURL row writes a trailing slash and expects it gone
    // when read.
    std::string ExpectedRead;
};

// Renders bool getters as text, so every row compares strings, including AbsentValue.
std::string Text(bool value) {
    return value ? "true" : "false";
}

// Builds a new vector at each call, so each test gets its own lambdas.
std::vector<TSettingCase> SettingCases() {
    using M = TdmMediPortMain;
    // CertRelease writes the smallest 32-bit int as -2147483647 - 1 so the expression stays an
    // int. 9007199254740993 is 2^53 + 1, so passing it through a double would read back
    // 9007199254740992 and fail its row. The EAN rows expect host::StrToStringData(...).Raw() of
    // the value rather than the plain digits.
    return {
        {"Mode",
         "0",
         [](M& m) { m.SetMediDataMode(medidata::mdmMediDataBox); },
         {"I", "1"},
         [](M& m) { return std::to_string(m.GetMediDataMode()); },
         "1"},
        {"BaseURL",
         "",
         [](M& m) { m.SetMediDataBaseURL("https://box.example:8443/md/"); },
         {"S", "https://box.example:8443/md/"},
         [](M& m) { return m.GetMediDataBaseURL(); },
         "https://box.example:8443/md"},
        {"MediDataUsername",
         "",
         [](M& m) { m.SetMediDataUsername("praxis.meier"); },
         {"S", "praxis.meier"},
         [](M& m) { return m.GetMediDataUsername(); },
         "praxis.meier"},
        {"MediDataPassword",
         "",
         [](M& m) { m.SetMediDataPassword("p\xC3\xA4ss'; --"); },
         {"S", "p\xC3\xA4ss'; --"},
         [](M& m) { return m.GetMediDataPassword(); },
         "p\xC3\xA4ss'; --"},
        {"ClientID",
         "",
         [](M& m) { m.SetMediDataClientID("client-42"); },
         {"S", "client-42"},
         [](M& m) { return m.GetMediDataClientID(); },
         "client-42"},
        {"CertPassword",
         "",
         [](M& m) { m.SetMediDataCertPassword("secret"); },
         {"S", "secret"},
         [](M& m) { return m.GetMediDataCertPassword(); },
         "secret"},
        {"CertRelease",
         "0",
         [](M& m) { m.SetMediDataCertRelease(-2147483647 - 1); },
         {"I", "-2147483648"},
         [](M& m) { return std::to_string(m.GetMediDataCertRelease()); },
         "-2147483648"},
        {"TestMode",
         "false",
         [](M& m) { m.SetMediPortTestMode(true); },
         {"B", "1"},
         [](M& m) { return Text(m.GetMediPortTestMode()); },
         "true"},
        {"AutoEnablePrintCenter",
         "false",
         [](M& m) { m.SetAutoEnablePrintCenter(true); },
         {"B", "1"},
         [](M& m) { return Text(m.GetAutoEnablePrintCenter()); },
         "true"},
        {"EnablePrintCenter",
         "false",
         [](M& m) { m.SetEnablePrintCenter(true); },
         {"B", "1"},
         [](M& m) { return Text(m.GetEnablePrintCenter()); },
         "true"},
        {"RetrMessages",
         "false",
         [](M& m) { m.SetRetreiveMediPortMessages(true); },
         {"B", "1"},
         [](M& m) { return Text(m.GetRetreiveMediPortMessages()); },
         "true"},
        {"JournalTaskPresetDBID",
         "0",
         [](M& m) { m.SetMediPortBillAnswereJournalTaskPresetDBID(-5); },
         {"I", "-5"},
         [](M& m) { return std::to_string(m.GetMediPortBillAnswereJournalTaskPresetDBID()); },
         "-5"},
        {"BillAnswereActionTypeDBID",
         "0",
         [](M& m) { m.SetMediPortBillAnswereActionTypeDBID(9007199254740993); },
         {"I", "9007199254740993"},
         [](M& m) { return std::to_string(m.GetMediPortBillAnswereActionTypeDBID()); },
         "9007199254740993"},
        {"PartnerAssignmentID",
         "0",
         [](M& m) { m.SetPartnerAssignmentID(77); },
         {"I", "77"},
         [](M& m) { return std::to_string(m.GetPartnerAssignmentID()); },
         "77"},
        {"CertificateEan",
         "",
         [](M& m) { m.SetCertificateEan("7601000000017"); },
         {"S", host::StrToStringData("7601000000017").Raw()},
         [](M& m) { return m.GetCertificateEan(); },
         "7601000000017"},
        {"SenderEan",
         "",
         [](M& m) { m.SetSenderEan("7601000000024"); },
         {"S", host::StrToStringData("7601000000024").Raw()},
         [](M& m) { return m.GetSenderEan(); },
         "7601000000024"},
    };
}

// Settings are written to and read from the host database, so they are checked on each of its back ends.
class TModuleSettings : public TModuleFixtureOnBothBackends {};

} // namespace

// Each row first checks the absent state, then writes and reads. The keys are all different, so an
// earlier row's write never touches a later row's absent check.
TEST_P(TModuleSettings, EverySettingHasItsKeyStorageFormAndNeutralValue) {
    TdmMediPortMain& module = CreateDataModule();
    const auto cases = SettingCases();
    // Stops at once if a row is added or dropped, because the published-keys test relies on the
    // same table.
    ASSERT_EQ(cases.size(), 16u);
    for (const auto& setting : cases) {
        SCOPED_TRACE(setting.Key);
        // The fixture reports a key with no stored value by the kind "absent".
        EXPECT_EQ(StoredForm(setting.Key).first, "absent");
        EXPECT_EQ(setting.Read(module), setting.AbsentValue);
        setting.Write(module);
        EXPECT_EQ(StoredForm(setting.Key), setting.ExpectedStoredForm);
        EXPECT_EQ(setting.Read(module), setting.ExpectedRead);
    }
}

TEST_P(TModuleSettings, EansAreStoredInStringDataFormNotAsPlainText) {
    TdmMediPortMain& module = CreateDataModule();
    module.SetSenderEan("7601000000024");
    // Only shows the stored text is not the plain digits; the table checks the exact encoded form.
    EXPECT_NE(StoredForm("SenderEan").second, "7601000000024");
    EXPECT_EQ(module.GetSenderEan(), "7601000000024");

    // A value typed into the store by hand, without the encoding, still reads as entered.
    Store().WriteString("MediPort", "CertificateEan", "7601000000031");
    // The getter accepts both the encoded form and unencoded text in the store.
    EXPECT_EQ(module.GetCertificateEan(), "7601000000031");
}

// The getter keeps the low 8 bits of the stored integer, and the setter stores the mode as a
// signed byte.
TEST_P(TModuleSettings, ModeIsTheLowByteOfTheStoredIntegerAndIsWrittenAsASignedByte) {
    TdmMediPortMain& module = CreateDataModule();
    // 256 keeps 0 and 257 keeps 1 in their low byte. -1 has all bits set, so it reads as 255.
    const std::pair<std::int64_t, int> storedToMode[] = {{0, 0},   {1, 1},   {2, 2},
                                                         {256, 0}, {257, 1}, {-1, 255}};
    for (const auto& [stored, mode] : storedToMode) {
        SCOPED_TRACE(stored);
        Store().WriteInteger("MediPort", "Mode", stored);
        EXPECT_EQ(static_cast<int>(module.GetMediDataMode()), mode);
    }
    // 200 as a signed byte is 200 - 256 = -56, which is what gets stored. Its low byte reads back
    // as 200.
    module.SetMediDataMode(static_cast<medidata::TMediDataMode>(200));
    EXPECT_EQ(StoredForm("Mode"), (std::pair<std::string, std::string>{"I", "-56"}));
    EXPECT_EQ(static_cast<int>(module.GetMediDataMode()), 200);
}

// Only one slash is removed: "//" leaves "/", a lone "/" becomes empty, and text with no trailing
// slash stays as it is.
TEST_P(TModuleSettings, BaseUrlLosesExactlyOneTrailingSlash) {
    TdmMediPortMain& module = CreateDataModule();
    const std::pair<const char*, const char*> cases[] = {
        {"https://box.local/", "https://box.local"},
        {"https://box.local//", "https://box.local/"},
        {"/", ""},
        {"https://box.local", "https://box.local"},
        {"", ""},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        Store().WriteString("MediPort", "BaseURL", stored);
        EXPECT_EQ(module.GetMediDataBaseURL(), expected);
    }
}

// A store change between two calls shows at the second call, so the getter does not cache the
// value.
TEST_P(TModuleSettings, SettingsAreReadAfreshAtEveryAccess) {
    TdmMediPortMain& module = CreateDataModule();
    Store().WriteString("MediPort", "ClientID", "first");
    EXPECT_EQ(module.GetMediDataClientID(), "first");
    Store().WriteString("MediPort", "ClientID", "second");
    EXPECT_EQ(module.GetMediDataClientID(), "second");
}

// True only when retrieval is stored as on and SenderEan is not empty. An absent switch counts as
// off, and a one-digit EAN is enough.
TEST_P(TModuleSettings, CanRetreiveMessagesNeedsRetrievalSwitchedOnAndASenderEan) {
    TdmMediPortMain& module = CreateDataModule();
    struct TCase {
        std::optional<bool> RetrMessages;
        std::string SenderEan;
        bool Expected;
    };
    const TCase cases[] = {
        {std::nullopt, "7601000000024", false}, {std::nullopt, "", false},
        {false, "7601000000024", false},        {true, "", false},
        {true, "7601000000024", true},          {true, "7", true},
    };
    for (const auto& setting : cases) {
        SCOPED_TRACE(setting.SenderEan +
                     (setting.RetrMessages ? (*setting.RetrMessages ? " on" : " off") : " absent"));
        // Cleared at each row so an absent case sees no value left by the row before. SenderEan
        // needs no clearing because the setter overwrites it at every row.
        Store().DeleteKey("MediPort", "RetrMessages");
        if (setting.RetrMessages) {
            module.SetRetreiveMediPortMessages(*setting.RetrMessages);
        }
        module.SetSenderEan(setting.SenderEan);
        EXPECT_EQ(module.CanRetreiveMessages(), setting.Expected);
    }
}

// Published properties must list the table's keys in the same order, with only the two password
// keys flagged secret.
TEST_P(TModuleSettings, EverySettingIsPublishedUnderItsStoredKey) {
    TdmMediPortMain& module = CreateDataModule();
    std::vector<std::string> keys;
    std::vector<std::string> secrets;
    for (const auto& property : module.PublishedProperties()) {
        keys.push_back(property.StorageKey);
        if (property.Secret) {
            secrets.push_back(property.StorageKey);
        }
    }
    std::vector<std::string> expected;
    for (const auto& setting : SettingCases()) {
        expected.push_back(setting.Key);
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(secrets, (std::vector<std::string>{"MediDataPassword", "CertPassword"}));

    // Writing through a published property goes through the setter, so the EAN lands in string-data form.
    module.FindPublishedProperty("SenderEan")->Set(host::TVariant("7601000000024"));
    // The stored text equals the encoded form, not the plain digits.
    EXPECT_EQ(StoredForm("SenderEan").second, host::StrToStringData("7601000000024").Raw());
    EXPECT_EQ(module.FindPublishedProperty("SenderEan")->Get().AsString(), "7601000000024");
}

// Each test runs once per back end, SQLite and PostgreSQL, and each run is named by
// host::test::BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, TModuleSettings,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);
