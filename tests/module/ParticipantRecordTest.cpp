/*
 * Checks how TMediDataPartnerList holds participant records from JSON pages. The tests cover each
 * member's kind and scalar text, the typed GLN, BAG number and law-type accessors, GLN lookup
 * across pages, and the refusal of damaged packed pages. Most checks run on the two lists of
 * TBothLists. One list is loaded from JSON; the other is built from the first list's packed
 * LastPage bytes. This means the packed form must keep everything a record answers. Pages are
 * added first, and ListLoaded is called after the last one.
 */
#include "box/_MediDataPartnerList.hpp"
#include "host/core/Exception.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace medidata::test {
namespace {

namespace json = boost::json;

// What the module reads of one member, as the record answers it.
struct TMemberAnswer {
    TMemberKind Kind;
    std::optional<std::string> Scalar;
};

// Copies the viewed text into an owned string, so the answer can be compared after the record is
// gone and matched against the expected std::optional<std::string>.
TMemberAnswer AnswerOf(const TJsonObject& record, TParticipantMember member) {
    const std::optional<std::string_view> scalar = record.Scalar(member);
    return {record.Kind(member), scalar ? std::optional<std::string>(*scalar) : std::nullopt};
}

// A list of the page, and a second list made from the first one's packed page, as another process takes it
// from the store.
struct TBothLists {
    TMediDataPartnerList Loaded;
    TMediDataPartnerList Taken;

    // Taken is built from the bytes of Loaded's last page only after Loaded has finished loading,
    // as another process would read them from the store.
    explicit TBothLists(const json::array& page) {
        Loaded.AddPage(page);
        Loaded.ListLoaded();
        Taken.AddPackedPage(Loaded.LastPage());
        Taken.ListLoaded();
    }
};

// Every kind of value a member may have: the record keeps the scalars' texts in their JSON spelling, tells a
// string from another scalar, and keeps no text of a value without one.
TEST(ParticipantRecord, EveryMemberKeepsItsKindAndTheTextOfAScalar) {
    struct TCase {
        const char* Json;
        TMemberAnswer Answer;
    };
    // Strings keep their text without quotes, integers keep the text as written (including the
    // largest 64-bit unsigned value), and a double keeps boost::json's serialisation rather than
    // the literal. Null, arrays and objects are NoText with no scalar.
    const std::vector<TCase> cases{
        {R"("Zürcher Kasse")", {TMemberKind::String, "Zürcher Kasse"}},
        {R"("")", {TMemberKind::String, ""}},
        {"1001", {TMemberKind::OtherScalar, "1001"}},
        {"-7", {TMemberKind::OtherScalar, "-7"}},
        {"18446744073709551615", {TMemberKind::OtherScalar, "18446744073709551615"}},
        {"1001.5", {TMemberKind::OtherScalar, json::serialize(json::value(1001.5))}},
        {"true", {TMemberKind::OtherScalar, "true"}},
        {"null", {TMemberKind::NoText, std::nullopt}},
        {"[1,2]", {TMemberKind::NoText, std::nullopt}},
        {R"({"a":1})", {TMemberKind::NoText, std::nullopt}},
    };
    const std::vector<std::pair<const char*, TParticipantMember>> members{
        {"glnReceiver", TParticipantMember::Gln}, {"name", TParticipantMember::Name},
        {"street", TParticipantMember::Street},   {"zipCode", TParticipantMember::Zip},
        {"town", TParticipantMember::Town},       {"bagNumber", TParticipantMember::BagNumber}};
    // Each member gets its own page, in which every record holds only that member with one case
    // value.
    for (const auto& [name, member] : members) {
        json::array page;
        for (const TCase& value : cases) {
            page.push_back(json::object{{name, json::parse(value.Json)}});
        }
        // The last record lacks the member, so Kind reports Missing and at() throws
        // std::out_of_range.
        page.push_back(json::object{{"other", 1}});
        const TBothLists lists(page);
        for (const TMediDataPartnerList* list : {&lists.Loaded, &lists.Taken}) {
            ASSERT_EQ(list->Count(), static_cast<int>(cases.size() + 1));
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const TMemberAnswer answer = AnswerOf(*list->Items(static_cast<int>(i)), member);
                EXPECT_EQ(answer.Kind, cases[i].Answer.Kind) << name << " " << cases[i].Json;
                EXPECT_EQ(answer.Scalar, cases[i].Answer.Scalar) << name << " " << cases[i].Json;
                EXPECT_TRUE(list->Items(static_cast<int>(i))->contains(name));
            }
            const TJsonObject& without = *list->Items(static_cast<int>(cases.size()));
            EXPECT_EQ(without.Kind(member), TMemberKind::Missing) << name;
            EXPECT_FALSE(without.contains(name));
            EXPECT_THROW(without.at(name), std::out_of_range);
        }
    }
}

// The GLN counts only as a string, the BAG number only as an integer of 64 bits; law types count when they
// are a non-empty array.
TEST(ParticipantRecord, GlnBagNumberAndLawTypesCountOnlyInTheirOwnType) {
    struct TCase {
        const char* Participant;
        std::string Gln;
        std::optional<std::int64_t> BagNumber;
        bool LawTypes;
    };
    // A numeric GLN reads as empty, and a string BAG number reads as none. Negative values fit in
    // 64 bits, while the largest unsigned value does not. 1001.0 is a double and true is no
    // integer, so both read as none. An empty array or a non-array gives no law types, but [null]
    // is non-empty and counts.
    const std::vector<TCase> cases{
        {R"({"glnReceiver":"7601000000001","bagNumber":1001,"lawTypes":["KVG"]})", "7601000000001", 1001,
         true},
        {R"({"glnReceiver":7601000000001,"bagNumber":"1001","lawTypes":[]})", "", std::nullopt, false},
        {R"({"bagNumber":-3,"lawTypes":"KVG"})", "", -3, false},
        {R"({"bagNumber":18446744073709551615,"lawTypes":{"KVG":true}})", "", std::nullopt, false},
        {R"({"bagNumber":1001.0,"lawTypes":[null]})", "", std::nullopt, true},
        {R"({"bagNumber":true})", "", std::nullopt, false},
    };
    json::array page;
    for (const TCase& participant : cases) {
        page.push_back(json::parse(participant.Participant));
    }
    const TBothLists lists(page);
    for (const TMediDataPartnerList* list : {&lists.Loaded, &lists.Taken}) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const TJsonObject& record = *list->Items(static_cast<int>(i));
            EXPECT_EQ(record.Gln(), cases[i].Gln) << cases[i].Participant;
            EXPECT_EQ(record.BagNumber(), cases[i].BagNumber) << cases[i].Participant;
            EXPECT_EQ(record.HasLawTypes(), cases[i].LawTypes) << cases[i].Participant;
        }
    }
}

// A GLN found on several records maps to its last position. The count of 5 shows that the bare 7
// makes no record, while the object without a GLN does.
TEST(ParticipantRecord, AGlnIsFoundAtItsLatestPositionAcrossPages) {
    TMediDataPartnerList list;
    list.AddPage(json::parse(R"([{"glnReceiver":"7601000000002"},{"glnReceiver":"7601000000001"},
                                 {"name":"no GLN"},7])")
                     .as_array());
    list.AddPage(
        json::parse(R"([{"glnReceiver":"7601000000001"},{"glnReceiver":7601000000003}])").as_array());
    list.ListLoaded();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.GetIndexOfGLN("7601000000002"), 0);
    // The first page lists this GLN at 1 and the second page lists it again at 3, so the later
    // position wins.
    EXPECT_EQ(list.GetIndexOfGLN("7601000000001"), 3);
    EXPECT_EQ(list.GetIndexOfGLN(""), 4) << "a GLN that is no string is indexed under the empty text";
    // A GLN given only as a number cannot be found under its digits.
    EXPECT_EQ(list.GetIndexOfGLN("7601000000003"), -1);
    // A prefix of a stored GLN does not match, because lookup compares the whole text.
    EXPECT_EQ(list.GetIndexOfGLN("760100000000"), -1);
}

// Stored records that are cut off, of a layout this program does not know, or not there at all are refused
// whole, never taken in part.
TEST(ParticipantRecord, APackedPageThatIsDamagedIsRefused) {
    // A valid two-record page whose packed bytes serve as the base for every damaged case.
    TMediDataPartnerList loaded;
    loaded.AddPage(json::parse(R"([{"glnReceiver":"7601000000001","name":"Kasse A"},
                                   {"glnReceiver":"7601000000002","name":"Kasse B"}])")
                       .as_array());
    const host::TBytes whole = loaded.LastPage();
    struct TCase {
        const char* What;
        host::TBytes Page;
    };
    std::vector<TCase> cases{{"empty", {}},
                             {"another layout", whole},
                             {"cut in the last text", host::TBytes(whole.begin(), whole.end() - 1)},
                             {"cut in the kinds", host::TBytes(whole.begin(), whole.begin() + 2)}};
    // Changing the first byte is the case the test names another layout.
    cases[1].Page[0] = 2;
    for (const TCase& damaged : cases) {
        TMediDataPartnerList list;
        // Every damaged page raises host::Exception and leaves the list with no records, so
        // nothing is taken in part.
        EXPECT_THROW(list.AddPackedPage(damaged.Page), host::Exception) << damaged.What;
        EXPECT_EQ(list.Count(), 0) << damaged.What;
    }
}

} // namespace
} // namespace medidata::test
