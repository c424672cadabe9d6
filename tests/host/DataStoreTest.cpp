/*
 * Runs the data store tests once per database backend, skipping any backend that is not available.
 * Content is stored under a guid plus a variant, and each pair is a separate entry. The fixture
 * opens a fresh test database and wraps the connection in TDatabaseDataStore. Content is read back
 * through an entry's stream: ContentOf copies the whole of it, and Pattern supplies deterministic
 * binary input.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/datastore/DatabaseDataStore.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace host {
namespace {

// Wraps the entry's content stream in TDataStreamWrapper and reads it to the end as bytes.
TBytes ContentOf(IDataStoreEntry& entry) {
    TDataStreamWrapper stream(entry.GetContent());
    return StreamToRawByteString(stream);
}

// Byte i is (i * 7919) >> 3 cut to its low 8 bits. For example, i = 1 gives 989, which is stored
// as 221. The same size always yields the same bytes, so expected and stored content can be
// compared directly.
TBytes Pattern(std::size_t size) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    }
    return bytes;
}

class DataStore : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        // The skip check runs before anything is created, so a missing server marks the test as
        // skipped instead of failing in setup.
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FStore = std::make_unique<TDatabaseDataStore>(FFile->Open());
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::unique_ptr<TDatabaseDataStore> FStore;
};

// Get of a pair that is not there throws, while Exists just answers false. Put on an existing pair
// replaces the content, and the second Remove of the same pair throws nothing.
TEST_P(DataStore, PutGetReplaceAndRemoveByGuidAndVariant) {
    const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    EXPECT_FALSE(FStore->Exists(guid, ""));
    EXPECT_THROW(FStore->Get(guid, ""), Exception);

    FStore->Put(guid, "", BytesOf("first"));
    FStore->Put(guid, "pdf", BytesOf("rendered"));
    EXPECT_TRUE(FStore->Exists(guid, ""));
    EXPECT_TRUE(FStore->Exists(guid, "pdf"));
    EXPECT_FALSE(FStore->Exists(guid, "xml"));
    EXPECT_FALSE(FStore->Exists("{00000000-0000-0000-0000-000000000000}", ""));

    const auto entry = FStore->Get(guid, "");
    EXPECT_EQ(entry->Guid(), guid);
    EXPECT_EQ(ContentOf(*entry), BytesOf("first"));
    EXPECT_EQ(ContentOf(*FStore->Get(guid, "pdf")), BytesOf("rendered"));

    // The longer replacement must come back whole, with no bytes of the earlier content mixed in.
    FStore->Put(guid, "", BytesOf("second, longer"));
    EXPECT_EQ(ContentOf(*FStore->Get(guid, "")), BytesOf("second, longer"));

    FStore->Remove(guid, "");
    EXPECT_FALSE(FStore->Exists(guid, ""));
    EXPECT_THROW(FStore->Get(guid, ""), Exception);
    // Removing one variant leaves the other variants of the same guid in place.
    EXPECT_TRUE(FStore->Exists(guid, "pdf"));
    EXPECT_NO_THROW(FStore->Remove(guid, ""));
}

TEST_P(DataStore, KeepsContentByteForByte) {
    const struct {
        const char* Name;
        TBytes Content;
    } cases[] = {
        {"empty", {}},
        {"zero bytes", TBytes{0, 0, 0}},
        {"every byte value", Pattern(256)},
        {"over one MiB", Pattern((std::size_t{1} << 20) + 3)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        FStore->Put(entry.Name, "", entry.Content);
        EXPECT_TRUE(FStore->Exists(entry.Name, ""));
        EXPECT_EQ(ContentOf(*FStore->Get(entry.Name, "")), entry.Content);
    }
}

TEST_P(DataStore, ContentStreamReadsSeeksAndRefusesWrites) {
    FStore->Put("g", "", BytesOf("0123456789"));
    const auto entry = FStore->Get("g", "");
    TDataStreamWrapper stream(entry->GetContent());

    EXPECT_EQ(stream.Size(), 10);
    // Seeking -3 from the end of a 10-byte stream lands at position 7. Reading three bytes then
    // reaches the end, and the next one-byte read throws instead of returning short.
    EXPECT_EQ(stream.Seek(-3, TSeekOrigin::End), 7);
    char tail[3];
    stream.ReadBuffer(tail, sizeof tail);
    EXPECT_EQ(std::string(tail, sizeof tail), "789");
    EXPECT_THROW(stream.ReadBuffer(tail, 1), Exception);
    // The stream is read-only: Write throws, and a fresh read of the entry shows the stored
    // content unchanged.
    EXPECT_THROW(stream.Write("x", 1), Exception);
    EXPECT_EQ(ContentOf(*entry), BytesOf("0123456789"));

    // The wrapper refuses a null stream when it is constructed.
    EXPECT_THROW(TDataStreamWrapper(nullptr), Exception);
}

TEST_P(DataStore, VariantsAreListedByGuid) {
    EXPECT_TRUE(FStore->Variants("g").empty());
    FStore->Put("g", "", BytesOf("entry"));
    FStore->Put("g", "page:1", BytesOf("one"));
    FStore->Put("g", "page:2", BytesOf("two"));
    FStore->Put("other", "page:3", BytesOf("three"));
    // Only the variants of the guid asked for are listed, so page:3 of the other guid is left out.
    // The order is not fixed.
    EXPECT_THAT(FStore->Variants("g"), testing::UnorderedElementsAre("", "page:1", "page:2"));
    FStore->Remove("g", "page:1");
    EXPECT_THAT(FStore->Variants("g"), testing::UnorderedElementsAre("", "page:2"));
}

// Runs each test once per backend, and BackendName gives each instance a readable name.
INSTANTIATE_TEST_SUITE_P(Backends, DataStore,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
