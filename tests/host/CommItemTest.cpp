/*
 * Tests for a communication item as a provider sees it through its INxCommItemData interface, and
 * for the list that holds such items. The fixture builds one item with two attachments and two
 * recipients before each test. Tests write through the interface reference and read back either
 * through the interface or straight from the TCommItemData fields behind it. They cover text
 * conversion to and from TStringData, state and time setters, range checks on every indexed call,
 * an observer that is told only on an explicit write-through, and the defaults a bare host gets.
 */
#include "host/items/CommItem.hpp"

#include "host/core/Exception.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace host {
namespace {

// The first attachment gets every field the tests read back. The second gets only a file name, so
// its meta values stay empty and its state fields keep whatever TAttachement starts with.
class CommItem : public testing::Test {
protected:
    void SetUp() override {
        FItem->IdentifierText = "INV-2026/001";
        TAttachement& invoice = FItem->Attachements.Add();
        invoice.SetFileName("Rechnung Müller.xml");
        invoice.Reference = "REF-1";
        invoice.ExternalIdentifier = "ext-1";
        invoice.DeliveryState = cisInProgress;
        // The content goes into the attachment's data stream, which GetAttachmentContent later
        // copies into the caller's stream.
        BinaryToStream(BytesOf("<invoice/>"), invoice.GetData());
        TNamedVariantList meta;
        meta.SetValue("bill", 1234);
        // Meta values are kept as the serialized bytes of a named variant list. The interface
        // hands back these bytes, and the test decodes them with FromBytes.
        invoice.MetaValues = meta.ToBytes();
        FItem->Attachements.Add().SetFileName("second.pdf");
        FItem->Recipients.Add().SetAddress("7601001234567");
        FItem->Recipients.Add().SetAddress("2099988876514");
    }

    // FItem is declared before FInterface, so it is already constructed when FInterface binds to
    // *FItem. Swapping the two declarations would dereference a still-empty shared_ptr.
    std::shared_ptr<TCommItemData> FItem = std::make_shared<TCommItemData>();
    // This is the same object as FItem, so every write made through the interface is visible in
    // FItem's fields.
    INxCommItemData& FInterface = *FItem;
};

// Getters return StringData form, so they are compared with StrToStringData of the stored text.
// Setters take StringData and store plain text in the item's fields.
TEST_F(CommItem, TextsCrossTheInterfaceInStringDataForm) {
    EXPECT_EQ(FInterface.GetExternalIdentifier(), StrToStringData("INV-2026/001"));
    EXPECT_EQ(FInterface.GetAttachmentExternalIdentifier(0), StrToStringData("ext-1"));
    EXPECT_EQ(FInterface.GetRecipientAddress(1), StrToStringData("2099988876514"));

    TMemoryStream content;
    TStringData reference;
    TStringData fileName;
    // Content, reference and file name all come back through output parameters in one call.
    FInterface.GetAttachmentContent(0, content, reference, fileName);
    EXPECT_EQ(content.Bytes(), BytesOf("<invoice/>"));
    EXPECT_EQ(reference, StrToStringData("REF-1"));
    EXPECT_EQ(fileName, StrToStringData("Rechnung Müller.xml"));
    EXPECT_EQ(TNamedVariantList::FromBytes(FInterface.GetAttachmentMetaValues(0)).ValueOf("bill"),
              TVariant(1234));
    // The second attachment never had meta values set, so an empty byte vector comes back rather
    // than an empty serialized list.
    EXPECT_TRUE(FInterface.GetAttachmentMetaValues(1).empty());

    FInterface.SetExternalIdentifier(StrToStringData("MD-42"));
    FInterface.SetAttachmentExternalIdentifier(1, StrToStringData("MD-43"));
    EXPECT_EQ(FItem->IdentifierText, "MD-42");
    EXPECT_EQ(FItem->Attachements.Item(1).ExternalIdentifier, "MD-43");
}

TEST_F(CommItem, PlainTextGivenAsAnIdentifierIsRefusedAndChangesNothing) {
    EXPECT_THROW(FInterface.SetExternalIdentifier(TStringData::FromRaw("MD-42")), Exception);
    EXPECT_THROW(FInterface.SetAttachmentExternalIdentifier(0, TStringData::FromRaw("MD-43")), Exception);
    EXPECT_EQ(FItem->IdentifierText, "INV-2026/001");
    EXPECT_EQ(FItem->Attachements.Item(0).ExternalIdentifier, "ext-1");
}

TEST_F(CommItem, StatesAndTimesReachTheItem) {
    // The delivery time is set one hour after the send time so a mix-up between the two time
    // fields would be caught.
    const TDateTime moment = TDateTime(std::chrono::seconds(1'800'000'000));
    FInterface.SetSendState(cisDone);
    FInterface.SetSendTime(moment);
    FInterface.SetDeliveryState(cisFailed);
    FInterface.SetDeliveryStateTime(moment + std::chrono::hours(1));
    FInterface.SetAttachmentSendState(1, cisDone);
    FInterface.SetAttachmentDeliveryState(1, cisFailed);

    EXPECT_EQ(FItem->SendState, cisDone);
    EXPECT_EQ(FItem->SendTime, moment);
    EXPECT_EQ(FInterface.GetDeliveryState(), cisFailed);
    EXPECT_EQ(FItem->DeliveryStateTime, moment + std::chrono::hours(1));
    EXPECT_EQ(FItem->Attachements.Item(1).SendState, cisDone);
    EXPECT_EQ(FInterface.GetAttachmentDeliveryState(1), cisFailed);
    // Attachment 0 still has cisInProgress from SetUp, which shows the setters for index 1 left
    // index 0 alone.
    EXPECT_EQ(FInterface.GetAttachmentDeliveryState(0), cisInProgress);
}

TEST_F(CommItem, IndexOutOfRangeRaises) {
    TMemoryStream content;
    TStringData reference;
    TStringData fileName;
    // Every attachment-indexed operation sits in one table, so each one gets the same out-of-range
    // checks.
    const std::function<void(int)> attachmentCalls[] = {
        [&](int index) { FInterface.GetAttachmentContent(index, content, reference, fileName); },
        [&](int index) { FInterface.GetAttachmentMetaValues(index); },
        [&](int index) { FInterface.GetAttachmentExternalIdentifier(index); },
        [&](int index) { FInterface.SetAttachmentExternalIdentifier(index, StrToStringData("x")); },
        [&](int index) { FInterface.GetAttachmentDeliveryState(index); },
        [&](int index) { FInterface.SetAttachmentSendState(index, cisDone); },
        [&](int index) { FInterface.SetAttachmentDeliveryState(index, cisDone); },
        [&](int index) { FInterface.GetAttachmentSendState(index); },
        [&](int index) { FInterface.WriteAttachmentStateThrough(index); },
    };
    // With a count of 2 the valid indices are 0 and 1, so -1 and 2 lie just outside on either
    // side.
    ASSERT_EQ(FInterface.GetAttachmentCount(), 2);
    for (std::size_t call = 0; call < std::size(attachmentCalls); ++call) {
        for (const int index : {-1, 2}) {
            // The trace names the call by its position in the table above, which tells which entry
            // failed.
            SCOPED_TRACE("attachment call " + std::to_string(call) + ", index " + std::to_string(index));
            EXPECT_THROW(attachmentCalls[call](index), Exception);
        }
    }
    ASSERT_EQ(FInterface.GetRecipientCount(), 2);
    EXPECT_THROW(FInterface.GetRecipientAddress(-1), Exception);
    EXPECT_THROW(FInterface.GetRecipientAddress(2), Exception);
    // The content stream stays empty, so the out-of-range GetAttachmentContent threw before
    // copying any bytes.
    EXPECT_TRUE(content.Bytes().empty());
}

// The host stores an attachment's state at once only when the provider asks for it, after it has set what
// belongs together (reference and state).
// What the host was told, in order: each attachment's state and reference when it was written through.
class TRecordingObserver : public IAttachmentObserver {
public:
    // Copies the state and identifier at the moment of the call, so the test sees what the host
    // could store then, not the final values.
    void AttachmentChanged(const TCommItemData& item, int index) override {
        Written.emplace_back(item.Attachements.Item(index).SendState,
                             item.Attachements.Item(index).ExternalIdentifier);
    }
    // Each pair holds the send state as an int and the external identifier as plain text.
    std::vector<std::pair<int, std::string>> Written;
};

// The two setters alone tell the observer nothing. The write-through reports only the latest
// values: cisDone has replaced cisInDoubt, together with MD-43. After the observer is set to
// nullptr, a write-through tells no one, and the record keeps one entry.
TEST_F(CommItem, OnlyAWriteThroughRequestReachesTheHostAtOnce) {
    TRecordingObserver observer;
    FItem->SetAttachmentObserver(&observer);
    // This is a reference into the observer, so later checks see the entries appended after this
    // line.
    const auto& written = observer.Written;
    FInterface.SetAttachmentSendState(1, cisInDoubt);
    FInterface.SetAttachmentExternalIdentifier(1, StrToStringData("MD-43"));
    EXPECT_TRUE(written.empty());
    FInterface.SetAttachmentSendState(1, cisDone);
    FInterface.WriteAttachmentStateThrough(1);
    EXPECT_EQ(written, (std::vector<std::pair<int, std::string>>{{cisDone, "MD-43"}}));
    FItem->SetAttachmentObserver(nullptr);
    FInterface.WriteAttachmentStateThrough(1);
    EXPECT_EQ(written.size(), 1u) << "an observer that was taken off was still told";
}

// A host that offers only the operations every host has: the extensions answer with their defaults.
class TItemWithoutExtensions : public INxCommItemData {
public:
    void SetSendState(int) override {}
    void SetExternalIdentifier(const TStringData&) override {}
    void SetSendTime(TDateTime) override {}
    int GetAttachmentCount() const override { return 1; }
    void GetAttachmentContent(int, TStream&, TStringData&, TStringData&) const override {}
    TBytes GetAttachmentMetaValues(int) const override { return {}; }
    TStringData GetAttachmentExternalIdentifier(int) const override { return {}; }
    void SetAttachmentExternalIdentifier(int, const TStringData&) override {}
    int GetAttachmentDeliveryState(int) const override { return cisNone; }
    void SetAttachmentSendState(int, int) override {}
    void SetAttachmentDeliveryState(int, int) override {}
    int GetRecipientCount() const override { return 0; }
    TStringData GetRecipientAddress(int) const override { return {}; }
    int GetDeliveryState() const override { return cisNone; }
    void SetDeliveryState(int) override {}
    void SetDeliveryStateTime(TDateTime) override {}
    std::shared_ptr<IInterface> GetSource() const override { return nullptr; }
    void SetSource(std::shared_ptr<IInterface>) override {}
};

// TItemWithoutExtensions does not override GetExternalIdentifier, GetAttachmentSendState or
// WriteAttachmentStateThrough. These calls therefore reach INxCommItemData's own bodies, which
// give an empty identifier, cisNone and no throw.
TEST(CommItemExtensions, AHostWithoutThemGetsDefaultsThatChangeNothing) {
    TItemWithoutExtensions item;
    INxCommItemData& extended = item;
    EXPECT_TRUE(extended.GetExternalIdentifier().IsEmpty());
    EXPECT_EQ(extended.GetAttachmentSendState(0), cisNone);
    EXPECT_NO_THROW(extended.WriteAttachmentStateThrough(0));
}

TEST(CommItemDataList, AddDeleteAndIndexChecks) {
    TCommItemDataList list;
    // Add() with no argument creates an item and returns it. Add(ptr) stores the given item, and a
    // null pointer is refused with Exception without being counted.
    const auto first = list.Add();
    list.Add();
    const auto third = std::make_shared<TCommItemData>();
    list.Add(third);
    EXPECT_THROW(list.Add(nullptr), Exception);
    ASSERT_EQ(list.Count(), 3);

    // Deleting index 1 moves the third item down to index 1, as the next checks show.
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemData(0), first);
    EXPECT_EQ(list.ItemData(1), third);
    // Item hands out the interface pointer to the same object that ItemData returns.
    EXPECT_EQ(list.Item(1).get(), static_cast<INxCommItemData*>(third.get()));

    // After the delete the count is 2, so -1 and 2 are out of range for all three calls.
    for (const int index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(list.Item(index), Exception);
        EXPECT_THROW(list.ItemData(index), Exception);
        EXPECT_THROW(list.Delete(index), Exception);
    }
    // The failed Delete calls removed nothing.
    EXPECT_EQ(list.Count(), 2);
}

} // namespace
} // namespace host
