/*
 * Tests the cache of compiled XSLT sheets behind TTesselXMLUtils::XSLTTransformWithAltova, which
 * transforms a memory stream with the sheet found at a path. Transform returns the resulting text,
 * FailureOf returns the Exception message or an empty string, and SheetPrinting builds a sheet
 * that prints fixed text for any document. The fixture rewrites one sheet file with chosen
 * modification times, so the tests can check that a reused path renders like a fresh compile, that
 * changes on disk are noticed, that failures repeat, and that results and error messages stay
 * apart across threads.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/xml/XMLUtils.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace host {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// Stored response documents, each rendered with the production sheet; the thread test gives each
// document its own thread.
const std::vector<std::string> ResponseFixtures{"response450-accepted.xml", "response450-rejected.xml",
                                                "response450-pending.xml", "response500-accepted.xml"};

std::string Fixture(const std::string& name) {
    return test::ReadTextFile(std::string(MEDIDATA_HOST_FIXTURES) + "/" + name);
}

std::string Transform(const std::string& document, const std::string& styleSheet) {
    TMemoryStream stream(BytesOf(document));
    // The output is read back as the stream's whole content, whatever the stream's position after
    // the transform.
    TTesselXMLUtils::XSLTTransformWithAltova(stream, styleSheet);
    return StringOf(StreamToRawByteString(stream));
}

// The message of the failure of a transform, or "" when it went through.
std::string FailureOf(const std::string& document, const std::string& styleSheet) {
    try {
        Transform(document, styleSheet);
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

std::string SheetPrinting(const std::string& text) {
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:output method='text'/><xsl:template match='/'>" +
           text + "</xsl:template></xsl:stylesheet>";
}

class StyleSheetCache : public testing::Test {
protected:
    // Writes the sheet in place and gives it the modification time `modified`.
    std::string WriteSheet(const std::string& content, fs::file_time_type modified) {
        test::WriteTextFile(FSheet, content);
        // Setting the time explicitly lets a test give a rewritten sheet the same, an older or a
        // newer time than the compiled one, rather than whatever time the write left.
        fs::last_write_time(FSheet, modified);
        return FSheet;
    }

    test::TTempDir FFolder;
    const std::string FSheet = FFolder.File("sheet.xslt");
    // An hour before the fixture is made, so times a few seconds later still lie in the past.
    const fs::file_time_type FFirstTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
};

TEST_F(StyleSheetCache, RendersWhatAFreshCompileOfTheSameSheetRenders) {
    const std::string cached = FFolder.File("cached.xslt");
    // One path is reused for all eight transforms and compared with a new copy of the same sheet
    // for each transform.
    fs::copy_file(MEDIDATA_STYLE_SHEET, cached);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : ResponseFixtures) {
            // A path never used before is compiled afresh.
            const std::string fresh = FFolder.File("fresh-" + std::to_string(round) + "-" + name + ".xslt");
            fs::copy_file(MEDIDATA_STYLE_SHEET, fresh);
            EXPECT_EQ(Transform(Fixture(name), cached), Transform(Fixture(name), fresh)) << name;
        }
    }
}

TEST_F(StyleSheetCache, ASheetChangedOnDiskIsCompiledAnew) {
    struct TChange {
        const char* What;
        std::string Content;
        fs::file_time_type Modified;
        const char* Printed;
    };
    // The row that still prints four!!! after five!!! was written shows that a rewrite keeping
    // both the byte size and the modification time goes unnoticed, so the earlier compile is
    // served; any other change of size or time gets a new compile.
    const auto later = FFirstTime + std::chrono::seconds(2);
    // Each change is to the sheet the row before left, with its time set back where the row says.
    const std::vector<TChange> changes{
        {"the same size, a new time", SheetPrinting("two"), later, "two"},
        {"another size, the time of the sheet compiled last", SheetPrinting("three!"), later, "three!"},
        {"another size, an older time", SheetPrinting("four!!!"), FFirstTime, "four!!!"},
        {"the same size and time", SheetPrinting("five!!!"), FFirstTime, "four!!!"},
        {"back to the first text, a new time", SheetPrinting("one"), later + std::chrono::seconds(1), "one"},
    };
    // Compiles and caches the first version; each row below then rewrites the same file.
    EXPECT_EQ(Transform("<a/>", WriteSheet(SheetPrinting("one"), FFirstTime)), "one");
    for (const TChange& change : changes) {
        EXPECT_EQ(Transform("<a/>", WriteSheet(change.Content, change.Modified)), change.Printed)
            << change.What;
    }
}

TEST_F(StyleSheetCache, ACompiledSheetThatTurnsInvalidOrGoesMissingFailsAsBefore) {
    struct TChange {
        const char* What;
        std::function<void()> Make;
        const char* Failure;
    };
    const std::vector<TChange> changes{
        {"not XSLT", [&] { WriteSheet("<not-xslt/>", FFirstTime + std::chrono::seconds(2)); },
         "is not a valid XSLT style sheet"},
        {"not XML", [&] { WriteSheet("<xsl:stylesheet", FFirstTime + std::chrono::seconds(3)); },
         "cannot be read"},
        {"removed", [&] { fs::remove(FSheet); }, "cannot be read"},
    };
    for (const TChange& change : changes) {
        // Each row starts from a valid sheet compiled at FFirstTime, so the failure below has a
        // cached compile it could wrongly fall back to.
        EXPECT_EQ(Transform("<a/>", WriteSheet(SheetPrinting("valid"), FFirstTime)), "valid") << change.What;
        change.Make();
        // A second attempt must fail the same way, so a failed compile neither counts as a success
        // nor brings back the old compile.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_THAT(FailureOf("<a/>", FSheet), HasSubstr(change.Failure)) << change.What;
        }
    }
}

TEST_F(StyleSheetCache, TransformsOnSeveralThreadsAtOnceEachGetTheirOwnResultAndReasons) {
    // A file pulled in by the reading sheet through document(); the transform with that sheet is
    // expected to fail with a message naming this path.
    const std::string secret = FFolder.File("secret.xml");
    test::WriteTextFile(secret, "<secret/>");
    const std::string reading = FFolder.File("reading.xslt");
    test::WriteTextFile(reading,
                        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                        "<xsl:template match='/'><xsl:copy-of select=\"document('" +
                            secret + "')\"/></xsl:template></xsl:stylesheet>");
    // Reference outputs, made one at a time before any thread starts.
    std::vector<std::string> expected;
    for (const std::string& name : ResponseFixtures) {
        expected.push_back(Transform(Fixture(name), MEDIDATA_STYLE_SHEET));
    }
    constexpr int Rounds = 40;
    std::vector<std::vector<std::string>> rendered(ResponseFixtures.size());
    std::vector<std::string> malformedFailures;
    std::vector<std::string> forbiddenFailures;
    {
        // A std::jthread joins when the vector leaves this block, so every thread has finished
        // before the results are checked; each thread writes only to its own vector.
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < ResponseFixtures.size(); ++index) {
            threads.emplace_back([&, index] {
                const std::string document = Fixture(ResponseFixtures[index]);
                for (int round = 0; round < Rounds; ++round) {
                    rendered[index].push_back(Transform(document, MEDIDATA_STYLE_SHEET));
                }
            });
        }
        // Besides the fixture threads, one thread keeps failing on a malformed document and
        // another on the reading sheet, so errors are raised while other transforms succeed.
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                malformedFailures.push_back(FailureOf("<a><b></a>", MEDIDATA_STYLE_SHEET));
            }
        });
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round) {
                forbiddenFailures.push_back(FailureOf("<a/>", reading));
            }
        });
    }
    for (std::size_t index = 0; index < ResponseFixtures.size(); ++index) {
        EXPECT_THAT(rendered[index], testing::Each(expected[index])) << ResponseFixtures[index];
    }
    // The same reasons as a transform alone on one thread gets, none lost, none from another thread.
    const std::string malformedAlone = FailureOf("<a><b></a>", MEDIDATA_STYLE_SHEET);
    EXPECT_THAT(malformedAlone, HasSubstr("is not well-formed XML: "));
    EXPECT_THAT(malformedFailures, testing::Each(malformedAlone));
    const std::string forbiddenAlone = FailureOf("<a/>", reading);
    // Because the message must contain the secret file's path, a message leaked from the
    // malformed-document thread would not match.
    EXPECT_THAT(forbiddenAlone, testing::AllOf(HasSubstr("failed: "), HasSubstr(secret)));
    EXPECT_THAT(forbiddenFailures, testing::Each(forbiddenAlone));
}

} // namespace
} // namespace host
