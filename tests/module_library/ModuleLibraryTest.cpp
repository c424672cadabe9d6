/*
 * Loads the built module library through its entry point over a new host database and checks what
 * it hands the host: its identity, its single data module class, and the provider item its data
 * module builds. Load drops any module loaded before and loads a fresh one. LoadProviderItem then
 * creates the data modules and finds the provider client in the first one, so a mode written
 * through StoreMode must be in place before that call. The cases trace how the stored mode picks
 * the item's caption, instance class, interval and option bits, and show the choice is made only
 * when the data module is created.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/db/Database.hpp"
#include "host/plugin/ModuleLoader.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "host/runtime/DatabaseHost.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

// The option bits expected on every item. BoxOption is added to them only in the rows that expect
// the box caption.
constexpr std::uint16_t FormOptions = 0x00FF;
constexpr std::uint16_t BoxOption = 0x0400;

// The real module library, loaded through its entry point over a fresh host database, as the host loads it.
class TModuleLibraryTest : public ::testing::Test {
protected:
    // The old module is reset before the new one is built, so two loaded modules never exist at
    // once over the same host.
    host::IClientPlugin& Load() {
        FModule.reset();
        FModule = std::make_unique<host::TLoadedModule>(MEDIDATA_MODULE_PATH, FHost);
        return FModule->Plugin();
    }

    // Creates the data modules and returns the first provider of the first data module's provider
    // client.
    host::TNxCommunicationProviderItem& LoadProviderItem() {
        host::IClientPlugin& plugin = Load();
        plugin.CreateDataModules();
        auto* client =
            host::FindComponentOfType<host::TCRMEDocumentCommunicationProviderClient>(plugin.DataModule(0));
        // Throws instead of dereferencing null, so a test that hits this case fails with a
        // message.
        if (client == nullptr) {
            throw host::Exception("the data module has no provider client");
        }
        return client->CommProviders(0);
    }

    // An empty optional deletes the key, so the module finds no stored mode at all.
    void StoreMode(std::optional<std::int64_t> mode) {
        if (mode) {
            FHost->GetGlobalSettings()->WriteInteger("MediPort", "Mode", *mode);
        } else {
            FHost->GetGlobalSettings()->DeleteKey("MediPort", "Mode");
        }
    }

    // Declared in the order they depend on each other: the module goes first, the database itself last.
    host::test::TTestHostDatabase FFile;
    std::shared_ptr<host::TDatabaseHost> FHost = std::make_shared<host::TDatabaseHost>(FFile.Open(), nullptr);
    std::unique_ptr<host::TLoadedModule> FModule;
};

} // namespace

TEST_F(TModuleLibraryTest, EntryPointHandsTheHostTheModuleIdentityAndItsOneDataModuleClass) {
    host::IClientPlugin& plugin = Load();
    EXPECT_EQ(plugin.ModuleGUID(), "{1A088A8A-E00D-4026-AE15-DDF661C27868}");
    ASSERT_EQ(plugin.DataModuleClasses().size(), 1u);
    EXPECT_STREQ(plugin.DataModuleClasses()[0]->ClassName, "TdmMediPortMain");

    plugin.CreateDataModules();
    // Exactly one data module instance is created from the one class.
    ASSERT_EQ(plugin.DataModuleCount(), 1);
    EXPECT_EQ(plugin.DataModule(0).Name(), "dmMediPortMain");
}

TEST_F(TModuleLibraryTest, ProviderItemFollowsTheStoredMode) {
    struct TCase {
        std::optional<std::int64_t> StoredMode;
        const char* Caption;
        const char* ProviderClass; // nullptr: none set
        std::int64_t IntervalMs;
        std::uint16_t Options;
    };
    // A missing mode acts like 0. Mode 2 gets a caption but no instance class. 257 has low byte 1
    // and so acts like mode 1. The intervals are one hour (3600000 ms) and five minutes (300000
    // ms).
    const TCase cases[] = {
        {0, "MediPort", "TMediPortProviderComInstance", 3600000, FormOptions},
        {1, "MediDataBox", "TMediDataBoxProviderComInstance", 300000, FormOptions | BoxOption},
        {std::nullopt, "MediPort", "TMediPortProviderComInstance", 3600000, FormOptions},
        {2, "MediData", nullptr, 3600000, FormOptions},
        {257, "MediDataBox", "TMediDataBoxProviderComInstance", 300000, FormOptions | BoxOption},
    };
    for (const auto& mode : cases) {
        SCOPED_TRACE(mode.StoredMode ? std::to_string(*mode.StoredMode) : std::string("absent"));
        StoreMode(mode.StoredMode);
        // The module is loaded again for every row, so the item reflects the mode just stored.
        const auto& item = LoadProviderItem();
        EXPECT_EQ(item.Caption, mode.Caption);
        EXPECT_EQ(item.RetreiveCheckInterval, mode.IntervalMs);
        EXPECT_EQ(item.Options.Bits(), mode.Options);
        // The identifier is the same whatever the mode.
        EXPECT_EQ(item.Identifier, "{B125E76A-CF1F-40A9-9A8F-871CFD0532B2}");
        if (mode.ProviderClass == nullptr) {
            EXPECT_EQ(item.ProviderInstanceClass, nullptr);
        } else {
            ASSERT_NE(item.ProviderInstanceClass, nullptr);
            EXPECT_STREQ(item.ProviderInstanceClass->ClassName, mode.ProviderClass);
        }
    }
}

// An item with an instance class creates an instance owned by the item. The mode-2 item has no
// class, so the call throws.
TEST_F(TModuleLibraryTest, ProviderItemCreatesInstancesThroughItsClass) {
    StoreMode(0);
    auto& item = LoadProviderItem();
    auto instance = item.CreateProviderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(&instance->Owner(), &item);

    StoreMode(2);
    auto& unconfigured = LoadProviderItem();
    EXPECT_THROW(unconfigured.CreateProviderInstance(), host::Exception);
}

// The item built under mode 1 keeps its caption and class after mode 0 is stored. Only destroying
// and creating the data modules again picks up the new mode.
TEST_F(TModuleLibraryTest, AModeChangeTakesEffectOnlyWhenTheDataModuleIsCreatedAgain) {
    StoreMode(1);
    host::TNxCommunicationProviderItem& item = LoadProviderItem();
    StoreMode(0);
    EXPECT_EQ(item.Caption, "MediDataBox");
    EXPECT_STREQ(item.ProviderInstanceClass->ClassName, "TMediDataBoxProviderComInstance");

    FModule->Plugin().DestroyDataModules();
    FModule->Plugin().CreateDataModules();
    auto* client = host::FindComponentOfType<host::TCRMEDocumentCommunicationProviderClient>(
        FModule->Plugin().DataModule(0));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->CommProviders(0).Caption, "MediPort");
}

// Same as the unit test, but through the loaded library: the setter stores the encoded form, and
// the getter returns plain digits.
TEST_F(TModuleLibraryTest, PublishedSettingsReachTheStoreThroughTheModule) {
    host::IClientPlugin& plugin = Load();
    plugin.CreateDataModules();
    const auto* senderEan = plugin.DataModule(0).FindPublishedProperty("SenderEan");
    ASSERT_NE(senderEan, nullptr);
    senderEan->Set(host::TVariant("7601000000024"));
    const std::string raw = FHost->GetGlobalSettings()->ReadRaw("MediPort", "SenderEan");
    EXPECT_NE(raw, "7601000000024");
    EXPECT_EQ(senderEan->Get().AsString(), "7601000000024");
}
