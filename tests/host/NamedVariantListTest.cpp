#include "host/core/NamedVariantList.hpp"

#include "host/core/Exception.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>

namespace host {
namespace {

// Builds byte sequences in the list's documented layout, so that tests can write both valid and damaged blobs
// without going through the code under test.
class TBlob {
public:
    TBlob& Raw(std::initializer_list<std::uint8_t> bytes) {
        FBytes.insert(FBytes.end(), bytes);
        return *this;
    }
    TBlob& Text(std::string_view text) {
        FBytes.insert(FBytes.end(), text.begin(), text.end());
        return *this;
    }
    TBlob& UInt32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            FBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    TBlob& Magic() { return Text("NVL1"); }
    TBlob& Name(std::string_view name) { return UInt32(static_cast<std::uint32_t>(name.size())).Text(name); }
    const TBytes& Bytes() const noexcept { return FBytes; }

private:
    TBytes FBytes;
};

TNamedVariantList AllKinds() {
    TNamedVariantList list;
    list.SetValue("null", TVariant());
    list.SetValue("true", true);
    list.SetValue("false", false);
    list.SetValue("int64 min", std::numeric_limits<std::int64_t>::min());
    list.SetValue("int64 max", std::numeric_limits<std::int64_t>::max());
    list.SetValue("minus one", -1);
    list.SetValue("negative zero", -0.0);
    list.SetValue("double max", std::numeric_limits<double>::max());
    list.SetValue("denormal", std::numeric_limits<double>::denorm_min());
    list.SetValue("infinity", -std::numeric_limits<double>::infinity());
    list.SetValue("fraction", 0.1);
    list.SetValue("empty text", std::string());
    list.SetValue("unicode", "Grüezi – 日本 – \U0001F1E8\U0001F1ED");
    list.SetValue("embedded zero", std::string("a\0b", 3));
    list.SetValue("", "empty name");
    list.SetValue("Größe", "unicode name");
    return list;
}

TEST(NamedVariantList, RoundTripKeepsEveryKindValueAndOrder) {
    const TNamedVariantList original = AllKinds();
    const TNamedVariantList loaded = TNamedVariantList::FromBytes(original.ToBytes());

    ASSERT_EQ(loaded.Count(), original.Count());
    for (int i = 0; i < original.Count(); ++i) {
        SCOPED_TRACE(original.Name(i));
        EXPECT_EQ(loaded.Name(i), original.Name(i));
        EXPECT_EQ(loaded.Value(i).Type(), original.Value(i).Type());
        EXPECT_EQ(loaded.Value(i), original.Value(i));
        if (original.Value(i).Type() == TVariantType::Float) {
            // Compared bit for bit: == cannot tell -0.0 from 0.0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(loaded.Value(i).AsDouble()),
                      std::bit_cast<std::uint64_t>(original.Value(i).AsDouble()));
        }
    }
}

TEST(NamedVariantList, WritesTheDocumentedLittleEndianLayout) {
    TNamedVariantList list;
    list.SetValue("n", -2);
    list.SetValue("b", true);
    list.SetValue("t", "h\xC3\xA9");
    list.SetValue("z", TVariant());
    list.SetValue("f", 1.0);

    const TBytes expected = TBlob()
                                .Magic()
                                .UInt32(5)
                                .Name("n")
                                .Raw({2, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
                                .Name("b")
                                .Raw({1, 1})
                                .Name("t")
                                .Raw({4, 3, 0, 0, 0, 'h', 0xC3, 0xA9})
                                .Name("z")
                                .Raw({0})
                                .Name("f")
                                .Raw({3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})
                                .Bytes();
    EXPECT_EQ(list.ToBytes(), expected);
    EXPECT_EQ(TNamedVariantList::FromBytes(expected), list);
}

TEST(NamedVariantList, EmptyListRoundTrips) {
    const TBytes bytes = TNamedVariantList().ToBytes();
    EXPECT_EQ(bytes, TBlob().Magic().UInt32(0).Bytes());
    EXPECT_EQ(TNamedVariantList::FromBytes(bytes).Count(), 0);
}

TEST(NamedVariantList, SetValueOnExistingNameKeepsItsPlaceAndNamesAreExact) {
    TNamedVariantList list;
    list.SetValue("first", 1);
    list.SetValue("second", 2);
    list.SetValue("third", 3);
    list.SetValue("second", "replaced");
    list.SetValue("First", 4);

    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Name(0), "first");
    EXPECT_EQ(list.Name(1), "second");
    EXPECT_EQ(list.Value(1), TVariant("replaced"));
    EXPECT_EQ(list.Name(2), "third");
    EXPECT_EQ(list.Name(3), "First");
    EXPECT_EQ(list.ValueOf("first"), TVariant(1));
    EXPECT_EQ(list.ValueOf("First"), TVariant(4));
    EXPECT_TRUE(list.ValueOf("FIRST").IsNull());
    EXPECT_EQ(list.IndexOf("third"), 2);
    EXPECT_FALSE(list.Exists("thir"));
}

TEST(NamedVariantList, LoadsFromTheCurrentPositionAndStopsAfterTheList) {
    TNamedVariantList list;
    list.SetValue("key", "value");
    const TBytes blob = list.ToBytes();

    TMemoryStream stream;
    stream.WriteBytes(BytesOf("prefix"));
    stream.WriteBytes(blob);
    stream.WriteBytes(BytesOf("suffix"));
    stream.SetPosition(6);

    TNamedVariantList loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded, list);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(6 + blob.size()));
}

TEST(NamedVariantList, EveryTruncationOfAValidBlobIsRefused) {
    const TBytes blob = AllKinds().ToBytes();
    for (std::size_t length = 0; length < blob.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " of " + std::to_string(blob.size()) + " bytes");
        const TBytes prefix(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(TNamedVariantList::FromBytes(prefix), Exception);
    }
}

struct TDamagedCase {
    const char* Name;
    TBytes Bytes;
};

void PrintTo(const TDamagedCase& damaged, std::ostream* output) {
    *output << damaged.Name;
}

class NamedVariantListDamaged : public testing::TestWithParam<TDamagedCase> {};

TEST_P(NamedVariantListDamaged, IsRefusedAndLeavesTheListUnchanged) {
    TNamedVariantList list;
    list.SetValue("kept", "as it was");
    list.SetValue("number", 7);
    const TNamedVariantList before = list;

    TMemoryStream stream(GetParam().Bytes);
    EXPECT_THROW(list.LoadFromStream(stream), Exception);
    EXPECT_EQ(list, before);
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, NamedVariantListDamaged,
    testing::Values(
        TDamagedCase{"WrongMagic", TBlob().Text("NVL2").UInt32(0).Bytes()},
        TDamagedCase{"ForeignBytes", TBlob().Text("<?xml version=\"1.0\"?><list/>").Bytes()},
        TDamagedCase{"UnknownType5", TBlob().Magic().UInt32(1).Name("a").Raw({5}).Bytes()},
        TDamagedCase{"UnknownType255", TBlob().Magic().UInt32(1).Name("a").Raw({255, 0, 0, 0, 0}).Bytes()},
        TDamagedCase{"BooleanByteTwo", TBlob().Magic().UInt32(1).Name("a").Raw({1, 2}).Bytes()},
        TDamagedCase{"DuplicateName",
                     TBlob().Magic().UInt32(2).Name("a").Raw({0}).Name("a").Raw({0}).Bytes()},
        TDamagedCase{
            "DuplicateAfterValidEntries",
            TBlob().Magic().UInt32(3).Name("a").Raw({1, 1}).Name("b").Raw({0}).Name("a").Raw({0}).Bytes()},
        TDamagedCase{"ForgedHugeCount", TBlob().Magic().UInt32(0xFFFFFFFF).Name("a").Raw({0}).Bytes()},
        TDamagedCase{"CountOneTooMany", TBlob().Magic().UInt32(2).Name("a").Raw({0}).Name("b").Bytes()},
        TDamagedCase{"ForgedHugeNameLength",
                     TBlob().Magic().UInt32(1).UInt32(0xFFFFFFFF).Text("abc").Bytes()},
        TDamagedCase{"ForgedHugeTextLength",
                     TBlob().Magic().UInt32(1).Name("a").Raw({4}).UInt32(0xFFFFFFF0).Text("abc").Bytes()},
        TDamagedCase{"TextLengthOnePastTheEnd",
                     TBlob().Magic().UInt32(1).Name("a").Raw({4}).UInt32(4).Text("abc").Bytes()}),
    [](const testing::TestParamInfo<TDamagedCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace host
