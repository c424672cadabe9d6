#include "host/items/ItemStore.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

class ItemStore : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FStore = std::make_unique<TItemStore>(FFile->Open());
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::unique_ptr<TItemStore> FStore;
};

std::unique_ptr<TCommItemData> Response() {
    auto response = std::make_unique<TCommItemData>();
    TCommItemData& item = *response;
    item.Date = ISO8601ToDate("2026-12-12T10:00:00.250+01:00");
    item.IdentifierText = "ELA-1";
    item.Subject = "Rechnungsantwort R-Nr. 4711";
    item.SenderAddress = "7601000000002";
    item.Recipients.Add().SetAddress("7601000099990");
    item.Recipients.Add().SetAddress("line\nbreak \"quoted\"");
    item.Body = "<html>Abgelehnt – ä</html>";
    item.BodyFormat = cbfHTML;
    TNamedVariantList meta;
    meta.SetValue("BILLNUMBER", "4711");
    item.MetaData = meta.ToBytes();
    item.GetMetaProcessingValues().SetValue("billid", std::int64_t{42});
    TAttachement& attachment = item.Attachements.Add();
    attachment.SetFileName("4711.xml");
    attachment.Reference = "R-1";
    const TBytes content{0x3C, 0x00, 0xFF, 0x3E};
    attachment.GetData().Write(content.data(), content.size());
    attachment.MetaValues = meta.ToBytes();
    return response;
}

TEST_P(ItemStore, AnItemComesBackAsItWasStored) {
    const auto response = Response();
    const TCommItemData& item = *response;
    const std::int64_t id = FStore->Add(item, TItemDirection::Incoming);
    const TStoredItem stored = FStore->Load(id);
    EXPECT_EQ(stored.Direction, TItemDirection::Incoming);
    const TCommItemData& loaded = *stored.Item;
    EXPECT_EQ(loaded.Date, item.Date);
    EXPECT_EQ(loaded.IdentifierText, "ELA-1");
    EXPECT_EQ(loaded.Subject, item.Subject);
    EXPECT_EQ(loaded.SenderAddress, item.SenderAddress);
    ASSERT_EQ(loaded.Recipients.Count(), 2);
    EXPECT_EQ(loaded.Recipients.Item(1).Address(), "line\nbreak \"quoted\"");
    EXPECT_EQ(loaded.Body, item.Body);
    EXPECT_EQ(loaded.BodyFormat, cbfHTML);
    EXPECT_EQ(loaded.MetaData, item.MetaData);
    EXPECT_EQ(loaded.GetMetaProcessingValues(), item.GetMetaProcessingValues());
    EXPECT_FALSE(loaded.SendTime.has_value());
    ASSERT_EQ(loaded.Attachements.Count(), 1);
    EXPECT_EQ(loaded.Attachements.Item(0).FileName(), "4711.xml");
    EXPECT_EQ(loaded.Attachements.Item(0).Reference, "R-1");
    EXPECT_EQ(loaded.Attachements.Item(0).GetData().Bytes(), item.Attachements.Item(0).GetData().Bytes());
    EXPECT_EQ(loaded.Attachements.Item(0).MetaValues, item.Attachements.Item(0).MetaValues);
}

TEST_P(ItemStore, UpdatesKeepWhatProvidersChangeAndNothingElse) {
    const auto response = Response();
    TCommItemData& item = *response;
    item.Attachements.Add().SetFileName("second.xml");
    const std::int64_t id = FStore->Add(item, TItemDirection::Outgoing);
    item.IdentifierText = "T-1";
    item.SendState = cisDone;
    item.SendTime = ISO8601ToDate("2026-12-12T11:00:00Z");
    item.DeliveryState = cisFailed;
    item.DeliveryStateTime = ISO8601ToDate("2026-12-12T12:00:00Z");
    item.Attachements.Item(1).ExternalIdentifier = "T-2";
    item.Attachements.Item(1).SendState = cisDone;
    item.Attachements.Item(1).DeliveryState = cisFailed;
    item.Subject = "not stored by an update";
    FStore->Update(id, item);

    const TStoredItem stored = FStore->Load(id);
    const TCommItemData& loaded = *stored.Item;
    EXPECT_EQ(loaded.IdentifierText, "T-1");
    EXPECT_EQ(loaded.SendState, cisDone);
    EXPECT_EQ(loaded.SendTime, item.SendTime);
    EXPECT_EQ(loaded.DeliveryState, cisFailed);
    EXPECT_EQ(loaded.DeliveryStateTime, item.DeliveryStateTime);
    EXPECT_EQ(loaded.Attachements.Item(1).ExternalIdentifier, "T-2");
    EXPECT_EQ(loaded.Attachements.Item(1).SendState, cisDone);
    EXPECT_EQ(loaded.Attachements.Item(1).DeliveryState, cisFailed);
    EXPECT_EQ(loaded.Attachements.Item(0).ExternalIdentifier, "");
    EXPECT_EQ(loaded.Subject, "Rechnungsantwort R-Nr. 4711");
}

TEST_P(ItemStore, AReceivedItemIsStoredOnceAndFoundByDirectionAndIdentifier) {
    const auto [in, stored] = FStore->AddIncomingOnce(*Response());
    EXPECT_TRUE(stored);
    EXPECT_EQ(FStore->AddIncomingOnce(*Response()), std::make_pair(in, false));
    EXPECT_THROW(FStore->Add(*Response(), TItemDirection::Incoming), Exception)
        << "the key holds for every insert";
    EXPECT_EQ(FStore->Ids(TItemDirection::Incoming), std::vector<std::int64_t>{in});
    EXPECT_EQ(FStore->FindByIdentifier(TItemDirection::Incoming, "ELA-1"), in);
    EXPECT_EQ(FStore->FindByIdentifier(TItemDirection::Outgoing, "ELA-1"), std::nullopt);
    EXPECT_EQ(FStore->FindByIdentifier(TItemDirection::Incoming, "ELA-2"), std::nullopt);
    EXPECT_EQ(FStore->FindByIdentifier(TItemDirection::Incoming, "ela-1"), std::nullopt);
}

TEST_P(ItemStore, IdsByDirectionAndAMissingItemIsAnError) {
    const std::int64_t out = FStore->Add(*Response(), TItemDirection::Outgoing);
    const std::int64_t in = FStore->Add(*Response(), TItemDirection::Incoming);
    EXPECT_EQ(FStore->Ids(), (std::vector<std::int64_t>{out, in}));
    EXPECT_EQ(FStore->Ids(TItemDirection::Outgoing), (std::vector<std::int64_t>{out}));
    EXPECT_EQ(FStore->Ids(TItemDirection::Incoming), (std::vector<std::int64_t>{in}));
    EXPECT_THROW(FStore->Load(in + 100), Exception);
}

INSTANTIATE_TEST_SUITE_P(Backends, ItemStore,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
