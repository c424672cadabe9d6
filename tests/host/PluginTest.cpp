/*
 * Exercises the plug-in base through one life cycle. Data-module classes are registered into a
 * list, the plug-in is initialised with the host's services, and data modules are created in class
 * order with the plug-in as their owner and destroyed in reverse. Components below a data module
 * reach the host through their owners, and the address component hands out the host's address
 * plug-in. The global GEvents log, which the fixture clears, records every construction and
 * destruction so their order can be compared. TCountingHost forwards to a real database host and
 * counts how often settings are requested.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/plugin/AddressPluginComponent.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/plugin/ModuleLoader.hpp"
#include "host/plugin/PluginBaseDataModule.hpp"
#include "host/runtime/DatabaseHost.hpp"
#include "host/settings/DatabaseSettings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Shared log of the recording data modules' constructors and destructors, in call order; the
// fixture clears it so each test sees only its own events.
std::vector<std::string> GEvents;

// Logs "create <name>" and "destroy <name>", so the expected event list fixes both creation order
// and destruction order.
class TRecordingDataModule : public TPluginBaseDataModule {
public:
    TRecordingDataModule(TComponent* AOwner, std::string name)
        : TPluginBaseDataModule(AOwner, std::move(name)) {
        GEvents.push_back("create " + Name());
    }
    ~TRecordingDataModule() override { GEvents.push_back("destroy " + Name()); }
};

// Each factory gives its modules a fixed name, so the event log and DataModule(i).Name() tell the
// two classes apart.
const TDataModuleClass FirstClass{"TdmFirst",
                                  [](TComponent* AOwner) -> std::unique_ptr<TPluginBaseDataModule> {
                                      return std::make_unique<TRecordingDataModule>(AOwner, "dmFirst");
                                  }};
const TDataModuleClass SecondClass{"TdmSecond",
                                   [](TComponent* AOwner) -> std::unique_ptr<TPluginBaseDataModule> {
                                       return std::make_unique<TRecordingDataModule>(AOwner, "dmSecond");
                                   }};

// Does nothing: the tests only compare the pointer that the host hands out.
class TAddressPlugin : public IAddressPlugin {
public:
    void AssignAddressToAssignment(std::int64_t, std::int64_t, int) override {}
    void AttachMarker(const std::string&, std::int64_t) override {}
};

// The database host, counting how often the settings are asked for and optionally offering an address
// plug-in.
class TCountingHost : public IMainInterface {
public:
    // Every service except the address plug-in is forwarded to the wrapped TDatabaseHost on the
    // given database.
    explicit TCountingHost(std::shared_ptr<db::TDatabase> database) : FHost(std::move(database), nullptr) {}

    // The counter shows whether each settings access by a data module goes back to the host or is
    // served from a kept copy.
    std::shared_ptr<IGlobalSettings> GetGlobalSettings() override {
        ++SettingsRequests;
        return FHost.GetGlobalSettings();
    }
    std::shared_ptr<IDataStore> GetDataStore() override { return FHost.GetDataStore(); }
    std::shared_ptr<db::TDatabase> GetDatabase() override { return FHost.GetDatabase(); }
    std::shared_ptr<ITesselEventLogger> GetEventLogger() override { return FHost.GetEventLogger(); }
    // Returns the public field, which stays null until a test sets it, so the raising path can be
    // checked before the successful one.
    std::shared_ptr<IAddressPlugin> GetAddressPlugin() override { return AddressPlugin; }

    int SettingsRequests = 0;
    std::shared_ptr<IAddressPlugin> AddressPlugin;

private:
    TDatabaseHost FHost;
};

class ClientPlugin : public testing::Test {
protected:
    // Registration order fixes the list order, FirstClass then SecondClass, which the first test
    // checks directly.
    ClientPlugin() {
        GEvents.clear();
        TClientPluginBase::RegisterPluginDataModule(FirstClass, FClasses);
        TClientPluginBase::RegisterPluginDataModule(SecondClass, FClasses);
    }

    // Declared before FHost because members initialise in declaration order and FHost's
    // initialiser opens this file.
    test::TTestHostDatabase FFile;
    std::shared_ptr<TCountingHost> FHost = std::make_shared<TCountingHost>(FFile.Open());
    TDataModuleClassList FClasses;
};

TEST_F(ClientPlugin, CreatesDataModulesInClassOrderOwnedByThePluginAndFreesThemInReverse) {
    {
        // The plug-in lives in this block so that its destructor runs before GEvents is checked
        // and frees the second batch of modules.
        TClientPluginBase plugin("{GUID}", 7, FClasses, true);
        EXPECT_THAT(plugin.DataModuleClasses(), ElementsAre(&FirstClass, &SecondClass));
        plugin.Initialize(FHost);
        plugin.CreateDataModules();

        ASSERT_EQ(plugin.DataModuleCount(), 2);
        EXPECT_EQ(plugin.DataModule(0).Name(), "dmFirst");
        EXPECT_EQ(plugin.DataModule(1).Name(), "dmSecond");
        EXPECT_EQ(plugin.DataModule(0).Owner(), static_cast<TComponent*>(&plugin));
        EXPECT_EQ(plugin.DataModule(1).Owner(), static_cast<TComponent*>(&plugin));
        // Indices outside 0 to count minus one raise in both directions instead of wrapping
        // around.
        EXPECT_THROW(plugin.DataModule(2), Exception);
        EXPECT_THROW(plugin.DataModule(-1), Exception);
        // A second creation without a destruction in between raises and leaves the two existing
        // modules, so no duplicates appear.
        EXPECT_THROW(plugin.CreateDataModules(), Exception);
        EXPECT_EQ(plugin.DataModuleCount(), 2);

        // Destroying empties the list, which allows the creation below; the plug-in's destructor
        // frees that second batch, giving the last two events.
        plugin.DestroyDataModules();
        EXPECT_EQ(plugin.DataModuleCount(), 0);
        plugin.CreateDataModules();
    }
    // Eight events: two creations and two reverse-order destructions, repeated for the second
    // batch.
    EXPECT_THAT(GEvents,
                ElementsAre("create dmFirst", "create dmSecond", "destroy dmSecond", "destroy dmFirst",
                            "create dmFirst", "create dmSecond", "destroy dmSecond", "destroy dmFirst"));
}

TEST_F(ClientPlugin, NothingIsCreatedWithoutTheHostsServices) {
    // Nothing initialises this plug-in, so every step that needs the host must raise without
    // creating a module.
    TClientPluginBase plugin("{GUID}", 7, FClasses, false);
    EXPECT_THROW(plugin.CreateDataModules(), Exception);
    EXPECT_THROW(plugin.MainInterface(), Exception);
    // Passing no host raises as well, and the plug-in remains uninitialised, so the creation after
    // it still raises.
    EXPECT_THROW(plugin.Initialize(nullptr), Exception);
    EXPECT_THROW(plugin.CreateDataModules(), Exception);
    EXPECT_EQ(plugin.DataModuleCount(), 0);
    EXPECT_TRUE(GEvents.empty());
}

// Takes the second module and checks that it reaches the same host object, and that each settings
// access counts as a new request.
TEST_F(ClientPlugin, DataModuleReachesTheHostsSettingsAfreshEachTime) {
    TClientPluginBase plugin("{GUID}", 7, FClasses, true);
    plugin.Initialize(FHost);
    plugin.CreateDataModules();
    const TPluginBaseDataModule& dataModule = plugin.DataModule(1);

    EXPECT_EQ(dataModule.GetMainInterface(), FHost);
    dataModule.GetGlobalSettings()->WriteString("Module", "Key", "from the data module");
    dataModule.GetGlobalSettings()->WriteBoolean("Module", "Flag", true);
    // Two GetGlobalSettings calls give two requests, because nothing is cached between them.
    EXPECT_EQ(FHost->SettingsRequests, 2);

    // A separate connection reads the values back, showing that the writes reached the database.
    TDatabaseSettings stored(FFile.Open());
    EXPECT_EQ(stored.ReadString("Module", "Key"), "from the data module");
    EXPECT_TRUE(stored.ReadBoolean("Module", "Flag"));

    // A component of the data module finds the host through its owners.
    TComponent child(&plugin.DataModule(0), "child");
    // Two levels below a data module that the plug-in owns; FindMainInterface has to walk the
    // owners up to the initialised plug-in.
    const TComponent grandChild(&child, "grandChild");
    EXPECT_EQ(FindMainInterface(&grandChild), FHost);
}

// Covers a null component, an owner chain with no plug-in in it, and a plug-in that was never
// initialised; each message must name what the search started from or the plug-in's identifier.
TEST_F(ClientPlugin, FindMainInterfaceFailsClearlyOutsideAnInitialisedPlugin) {
    TComponent orphan(nullptr, "orphan");
    const TComponent orphanChild(&orphan, "orphanChild");
    TClientPluginBase uninitialised("{UNINITIALISED}", 1, FClasses, false);
    const TComponent underUninitialised(&uninitialised, "waiting");

    const struct {
        const TComponent* Component;
        const char* MessagePart;
    } cases[] = {
        {nullptr, "does not belong to a plug-in"},
        {&orphan, "orphan"},
        {&orphanChild, "orphanChild"},
        {&underUninitialised, "{UNINITIALISED}"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.MessagePart);
        try {
            FindMainInterface(entry.Component);
            // Reached only if no exception is raised; using try rather than EXPECT_THROW lets the
            // message be inspected.
            ADD_FAILURE() << "found the host's services";
        } catch (const Exception& error) {
            EXPECT_THAT(error.Message(), HasSubstr(entry.MessagePart));
        }
    }
}

TEST_F(ClientPlugin, AddressComponentHandsOutTheHostsAddressPluginOrRaises) {
    TClientPluginBase plugin("{GUID}", 7, FClasses, true);
    plugin.Initialize(FHost);
    plugin.CreateDataModules();
    // Owned by a data module, so its owner chain leads to the initialised plug-in.
    const TRirovadovOriDedavu component(&plugin.DataModule(0));

    // The host offers no address plug-in yet, so the component raises instead of returning null.
    EXPECT_THROW(component.GetPlugin(), Exception);

    FHost->AddressPlugin = std::make_shared<TAddressPlugin>();
    EXPECT_EQ(component.GetPlugin(), FHost->AddressPlugin);

    // Without an owner there is no host to ask, so this raises even though the host now offers a
    // plug-in.
    const TRirovadovOriDedavu orphan(nullptr);
    EXPECT_THROW(orphan.GetPlugin(), Exception);
}

TEST(ModuleLoader, RefusesLibrariesThatAreNoModules) {
    // A path that does not exist and a system library that loads but is no module must both raise.
    for (const char* library : {"/nonexistent/libmodule.so", "libm.so.6"}) {
        SCOPED_TRACE(library);
        EXPECT_THROW(TLoadedModule(library, nullptr), Exception);
    }
}

} // namespace
} // namespace host
