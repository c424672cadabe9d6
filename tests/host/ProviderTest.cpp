/*
 * Checks the communication provider classes and translation. A provider item creates instances
 * only through its assigned class. A client lists its providers by index. An instance's
 * SendMultiple goes through SendSingle for each item in order and stops at the first exception.
 * The base operations reject a null item and otherwise change nothing. TRecordingInstance, built
 * through RecordingClass, records the identifiers it was asked to send, and ItemsWithIdentifiers
 * builds the item lists for it. TTesselLang falls back through its listed languages before
 * returning the key.
 */
#include "host/core/Exception.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "host/plugin/TesselLang.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Records what it was asked to send; an item whose identifier is "fail" makes it raise.
class TRecordingInstance : public TCustomCommunicationProviderComInstance {
public:
    using TCustomCommunicationProviderComInstance::TCustomCommunicationProviderComInstance;

    void SendSingle(const std::shared_ptr<INxCommItemData>& item,
                    const std::shared_ptr<ITesselEventLogger>& logger) override {
        TCustomCommunicationProviderComInstance::SendSingle(item, logger);
        const std::string identifier = StringDataToStr(item->GetExternalIdentifier(), false);
        // Raises before recording, so a failed item never appears in Sent.
        if (identifier == "fail") {
            throw Exception("cannot send " + identifier);
        }
        Sent.push_back(identifier);
    }

    std::vector<std::string> Sent;
};

// The factory passes the item on as the owner, which the item test checks through Owner().
const TProviderInstanceClass RecordingClass{
    "TRecordingInstance",
    [](TNxCommunicationProviderItem& AOwner) -> std::unique_ptr<TCustomCommunicationProviderComInstance> {
        return std::make_unique<TRecordingInstance>(AOwner);
    }};

// Adds one item per identifier in the given order; an empty list gives an empty item list.
std::shared_ptr<TCommItemDataList> ItemsWithIdentifiers(std::initializer_list<const char*> identifiers) {
    auto list = std::make_shared<TCommItemDataList>();
    for (const char* identifier : identifiers) {
        list->Add()->IdentifierText = identifier;
    }
    return list;
}

// While no class is assigned, creation must raise, and the message has to name the item's caption.
TEST(ProviderItem, CreatesInstancesThroughItsClassOnly) {
    TNxCommunicationProviderItem item;
    item.Caption = "MediData";
    try {
        item.CreateProviderInstance();
        ADD_FAILURE() << "an instance was created without a class";
    } catch (const Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("MediData"));
    }

    item.ProviderInstanceClass = &RecordingClass;
    const auto instance = item.CreateProviderInstance();
    ASSERT_NE(dynamic_cast<TRecordingInstance*>(instance.get()), nullptr);
    // The created instance refers back to the very item that created it.
    EXPECT_EQ(&instance->Owner(), &item);
}

TEST(ProviderItem, ClientListsItsProvidersByIndex) {
    // Indices run from 0 to count minus one; 2 and -1 both raise.
    TCRMEDocumentCommunicationProviderClient client(nullptr);
    client.AddProvider().Caption = "first";
    client.AddProvider().Caption = "second";
    EXPECT_EQ(client.CommProviders(1).Caption, "second");
    EXPECT_THROW(client.CommProviders(2), Exception);
    EXPECT_THROW(client.CommProviders(-1), Exception);
}

TEST(ProviderInstance, SendMultipleSendsEachItemInOrderAndStopsAtTheFirstFailure) {
    TNxCommunicationProviderItem item;
    TRecordingInstance instance(item);
    // Calling through a base reference shows that SendMultiple dispatches to the overriding
    // SendSingle.
    TCustomCommunicationProviderComInstance& base = instance;

    base.SendMultiple(ItemsWithIdentifiers({"a", "b", "c"}), nullptr);
    EXPECT_THAT(instance.Sent, ElementsAre("a", "b", "c"));

    instance.Sent.clear();
    // The exception for "fail" propagates out of SendMultiple, so "e" is never attempted and only
    // "d" is recorded.
    EXPECT_THROW(base.SendMultiple(ItemsWithIdentifiers({"d", "fail", "e"}), nullptr), Exception);
    EXPECT_THAT(instance.Sent, ElementsAre("d"));

    instance.Sent.clear();
    // An empty list sends nothing and raises nothing.
    base.SendMultiple(ItemsWithIdentifiers({}), nullptr);
    EXPECT_TRUE(instance.Sent.empty());
}

TEST(ProviderInstance, BaseOperationsCheckTheirItemAndHandOutNoMessages) {
    TNxCommunicationProviderItem item;
    TCustomCommunicationProviderComInstance base(item);
    // A null item raises in both operations.
    EXPECT_THROW(base.SendSingle(nullptr, nullptr), Exception);
    EXPECT_THROW(base.RetreiveDeliveryState(nullptr), Exception);

    const auto single = std::make_shared<TCommItemData>();
    // A state is set beforehand so the test can show that the base operations leave it untouched:
    // DeliveryState stays cisInProgress and SendState stays cisNone.
    single->DeliveryState = cisInProgress;
    EXPECT_NO_THROW(base.SendSingle(single, nullptr));
    base.RetreiveDeliveryState(single);
    EXPECT_EQ(single->DeliveryState, cisInProgress);
    EXPECT_EQ(single->SendState, cisNone);

    // Starts non-null so that the assertion after the call shows RetreiveMessages resets it to
    // null and returns false.
    std::shared_ptr<INxCommItemDataList> retrieved = ItemsWithIdentifiers({"stale"});
    EXPECT_FALSE(base.RetreiveMessages(retrieved, nullptr));
    EXPECT_EQ(retrieved, nullptr);
}

TEST(TesselLang, TranslateFallsBackToTheFirstListedLanguageThenToTheKey) {
    TTesselLang lang(nullptr);
    // Listed in an order that differs from the alphabetical one, so that the fallback order shows.
    lang.Languages = {"it", "fr", "de"};
    // With the listing it, fr, de, "hello" exists in de and fr but not in it, so the case it/hello
    // must return Bonjour, taken from the first listed language that has a translation, rather
    // than Hallo.
    lang.SetTranslation("hello", "de", "Hallo");
    lang.SetTranslation("hello", "fr", "Bonjour");
    lang.SetTranslation("bye", "it", "Ciao");
    // rm is not listed: "unlisted" translates only while rm is active, and any other active
    // language gets the key back.
    lang.SetTranslation("unlisted", "rm", "Allegra");

    const struct {
        const char* Active;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"de", "hello", "Hallo"},     {"fr", "hello", "Bonjour"},     {"it", "hello", "Bonjour"},
        {"en", "hello", "Bonjour"},   {"", "hello", "Bonjour"},       {"de", "bye", "Ciao"},
        {"de", "missing", "missing"}, {"de", "unlisted", "unlisted"}, {"rm", "unlisted", "Allegra"},
        {"de", "Hello", "Hello"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.Active) + "/" + entry.Key);
        // Each case is checked both through the active language and through the explicit argument,
        // and the two must agree; "Hello" versus "hello" shows that keys match case-sensitively.
        lang.ActiveLanguage = entry.Active;
        EXPECT_EQ(lang.Translate(entry.Key), entry.Expected);
        EXPECT_EQ(lang.Translate(entry.Key, entry.Active), entry.Expected);
    }
}

} // namespace
} // namespace host
