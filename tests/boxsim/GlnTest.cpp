/*
 * Checks the GLN helpers and the generated participant directory of simcommon directly, without a
 * running simulator: the check digit, the validity of 13-digit strings, the refusal of bad
 * 12-digit bodies, and the uniqueness and mix of answers in a generated directory.
 */
#include "simcommon/Participants.hpp"

#include <gtest/gtest.h>
#include <set>

namespace boxsim {
namespace {

using simcommon::GlnWithCheckDigit;
using simcommon::IsValidGln;
using simcommon::TAnswer;
using simcommon::TParticipant;
using simcommon::TParticipantDirectory;

// GS1 mod 10, weights 1 and 3 from the left of the 12 digits: for 401234500000, 4+0+1+6+3+12+5 =
// 31, and 10 minus the last digit 1 gives 9.
TEST(GlnTest, CheckDigitFollowsGs1) {
    // Published GLNs: MediData's own intermediate and the PrintCenter placeholder.
    EXPECT_EQ(GlnWithCheckDigit("760100130430"), "7601001304307");
    EXPECT_EQ(GlnWithCheckDigit("200000000000"), "2000000000008");
    EXPECT_EQ(GlnWithCheckDigit("401234500000"), "4012345000009");
}

TEST(GlnTest, ValidityTable) {
    // The invalid rows are a wrong check digit, 12 digits, 14 digits, a letter O among the digits,
    // and the empty string.
    const std::vector<std::pair<std::string, bool>> cases{{"7601001304307", true},  {"7601001304306", false},
                                                          {"760100130430", false},  {"76010013043070", false},
                                                          {"76010O1304307", false}, {"", false}};
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidGln(text), valid) << text;
    }
}

TEST(GlnTest, RefusesBodiesThatAreNotTwelveDigits) {
    // One digit short, then a non-digit in the twelfth place.
    EXPECT_THROW(GlnWithCheckDigit("76010013043"), std::invalid_argument);
    EXPECT_THROW(GlnWithCheckDigit("76010013043x"), std::invalid_argument);
}

TEST(GlnTest, GeneratedDirectoryHasValidUniqueGlnsAndEveryKind) {
    // Twelve participants must cover all four answer kinds, and Find must return the very object
    // stored at each index.
    const TParticipantDirectory directory = TParticipantDirectory::Generate(12);
    ASSERT_EQ(directory.Size(), 12u);
    std::set<std::string> glns;
    std::set<TAnswer> answers;
    for (std::size_t i = 0; i < directory.Size(); ++i) {
        const TParticipant& participant = directory.At(i);
        const std::string gln(participant.Record.at("glnReceiver").as_string());
        EXPECT_TRUE(IsValidGln(gln)) << gln;
        glns.insert(gln);
        answers.insert(participant.Answer);
        EXPECT_EQ(directory.Find(gln), &participant);
        EXPECT_TRUE(participant.Record.at("lawTypes").is_array());
        // The answer kind is held in Answer, not in the record that gets served.
        EXPECT_FALSE(participant.Record.contains("answer"));
    }
    EXPECT_EQ(glns.size(), 12u);
    EXPECT_EQ(answers.size(), 4u) << "accepting, rejecting, pending and silent insurers";
    // A GLN that is not in the directory gives nullptr.
    EXPECT_EQ(directory.Find("7601001304307"), nullptr);
}

} // namespace
} // namespace boxsim
