#include "ModuleFixture.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"
#include "host/plugin/ProviderInstance.hpp"

#include <random>

using medidata::dmMediPortMain;
using medidata::TdmMediPortMain;

namespace {

host::TBytes RandomBytes(std::size_t count) {
    std::mt19937 generator(42);
    host::TBytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// A host whose settings store cannot be reached.
class TBrokenHost : public host::IMainInterface {
public:
    std::shared_ptr<host::IGlobalSettings> GetGlobalSettings() override {
        throw host::Exception("settings store unavailable");
    }
    std::shared_ptr<host::IDataStore> GetDataStore() override { return nullptr; }
    std::shared_ptr<host::db::TDatabase> GetDatabase() override { return nullptr; }
    std::shared_ptr<host::ITesselEventLogger> GetEventLogger() override { return nullptr; }
    std::shared_ptr<host::IAddressPlugin> GetAddressPlugin() override { return nullptr; }
};

// The certificate and the mode come from the host database, so these are checked on each of its back ends.
class TDataModuleStore : public TModuleFixtureOnBothBackends {};

} // namespace

TEST_F(TModuleFixture, TheModuleWideReferenceFollowsTheDataModule) {
    TdmMediPortMain& module = CreateDataModule();
    EXPECT_EQ(dmMediPortMain, &module);
    FPlugin.reset();
    EXPECT_EQ(dmMediPortMain, nullptr);
}

TEST_F(TModuleFixture, AFailedModeReadPassesTheErrorOnAndLeavesNoReference) {
    host::TClientPluginBase plugin(medidata::ModuleGUID, 0, {&TdmMediPortMain::ClassInfo}, true);
    plugin.Initialize(std::make_shared<TBrokenHost>());
    try {
        plugin.CreateDataModules();
        FAIL() << "data module creation should have failed";
    } catch (const host::Exception& error) {
        EXPECT_EQ(error.Message(), "settings store unavailable");
    }
    EXPECT_EQ(dmMediPortMain, nullptr);
    EXPECT_EQ(plugin.DataModuleCount(), 0);
}

TEST_F(TModuleFixture, FormValuesOfTheComponentsAreSetUp) {
    TdmMediPortMain& module = CreateDataModule();
    const auto& item = module.CRMEDocumentCommunicationProviderClient->CommProviders(0);
    EXPECT_EQ(module.CRMEDocumentCommunicationProviderClient->ProviderCount(), 1);
    EXPECT_EQ(item.Identifier, "{B125E76A-CF1F-40A9-9A8F-871CFD0532B2}");
    EXPECT_EQ(item.CommType, host::TCommType::cmmtFile);
    EXPECT_EQ(item.ActionFunctionParameterFields, std::vector<std::string>{"pravelgln"});
    EXPECT_EQ(item.PrepareParameterFieldCaption, "GLN-Nummer");

    const auto& forms = *module.NxPluginFormManager;
    EXPECT_EQ(forms.ModuleTitle, "MediData");
    ASSERT_EQ(forms.Forms.size(), 1u);
    EXPECT_EQ(forms.Forms[0].FormClassName, "TfrmMediPortConfig");
    EXPECT_EQ(forms.Forms[0].MenuSection, "Konfiguration");
    EXPECT_EQ(forms.Forms[0].MenuTitle, "MediData");
    EXPECT_EQ(forms.Forms[0].GlobalMenuIconIndex, 40);
    EXPECT_EQ(forms.Forms[0].LoadingType, host::TPluginFormLoadingType::pfldTemporary);

    const auto& lang = *module.siLang;
    EXPECT_EQ(lang.Languages, (std::vector<std::string>{"German", "English", "French", "Italian"}));
    EXPECT_EQ(lang.ActiveLanguage, "German");
    EXPECT_EQ(lang.Translate("IDS_AccessTo"), "Zugriff auf %s");
    EXPECT_EQ(lang.Translate("IDS_AccessTo", "English"), "Access to %s");
    EXPECT_EQ(lang.LocaleSettings.at("German").CurrencyString, "SFr.");
    EXPECT_EQ(lang.LocaleSettings.at("German").ShortDateFormat, "dd.MM.yyyy");

    EXPECT_TRUE(module.RirovadovOriDedavu->AddressListSources.empty());
    EXPECT_EQ(module.RirovadovOriDedavu->Owner(), &module);
}

TEST_P(TDataModuleStore, WithoutAStoredCertificateTheStreamIsLeftAlone) {
    TdmMediPortMain& module = CreateDataModule();
    host::TMemoryStream empty;
    module.LoadPFXFileToStream(empty);
    EXPECT_EQ(empty.Size(), 0);

    host::TMemoryStream prefilled(host::BytesOf("keep"));
    prefilled.Seek(0, host::TSeekOrigin::End);
    module.LoadPFXFileToStream(prefilled);
    EXPECT_EQ(host::StringOf(prefilled.Bytes()), "keep");
}

TEST_P(TDataModuleStore, ACertificateOverOneMebibyteIsCopiedWholeAtTheStreamPosition) {
    TdmMediPortMain& module = CreateDataModule();
    const host::TBytes certificate = RandomBytes(3 * 1048576 / 2 + 3);
    FHost->GetDataStore()->Put("{A0C69CD0-6513-42FC-8967-251A44BE8040}", "", certificate);

    host::TMemoryStream target(host::BytesOf("head"));
    target.Seek(0, host::TSeekOrigin::End);
    module.LoadPFXFileToStream(target);

    host::TBytes expected = host::BytesOf("head");
    expected.insert(expected.end(), certificate.begin(), certificate.end());
    EXPECT_EQ(target.Bytes(), expected);
}

TEST_P(TDataModuleStore, ProviderItemCreatesInstancesOfTheModeClass) {
    Store().WriteInteger("MediPort", "Mode", 1);
    TdmMediPortMain& module = CreateDataModule();
    auto& item = module.CRMEDocumentCommunicationProviderClient->CommProviders(0);
    auto instance = item.CreateProviderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(&instance->Owner(), &item);
    EXPECT_STREQ(item.ProviderInstanceClass->ClassName, "TMediDataBoxProviderComInstance");
}

INSTANTIATE_TEST_SUITE_P(Backends, TDataModuleStore,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);
