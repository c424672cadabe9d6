/*
 * Tests the file helpers for temporary names, directory removal and trailing separators, and the
 * JSON helpers that guess whether text is JSON and read object members as text. Each test works on
 * its own TTempDir or on literal input, so nothing is left behind between tests. The table-driven
 * tests use SCOPED_TRACE so a failing row is named in the output.
 */
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/util/FileUtils.hpp"

#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(FileUtils, TempFileNameCreatesAUniqueOwnerOnlyFile) {
    test::TTempDir directory;
    // Two calls with the same directory and prefix must give distinct names, and each must leave
    // an empty file behind.
    const std::string first = GetTempFileName(directory.Path().string(), "invoice_");
    const std::string second = GetTempFileName(directory.Path().string(), "invoice_");

    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::path(name).parent_path(), directory.Path());
        // rfind from position 0 can only match at the start, so this checks that the file name
        // begins with the prefix.
        EXPECT_EQ(fs::path(name).filename().string().rfind("invoice_", 0), 0u);
        ASSERT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
        // Masking with perms::all drops any special bits, so exactly owner read and write, with no
        // group or other bit, is required.
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // A directory that does not exist must raise rather than return a name.
    EXPECT_THROW(GetTempFileName(directory.File("missing"), "x"), Exception);
}

TEST(FileUtils, DeleteDirectoryRemovesATreeAndAcceptsAMissingOne) {
    test::TTempDir directory;
    const fs::path tree = directory.Path() / "tree";
    fs::create_directories(tree / "a" / "b");
    std::ofstream(tree / "a" / "b" / "file.xml") << "<x/>";
    std::ofstream(tree / "top.txt") << "top";

    // The second call, on a tree that is already gone, must report success too.
    EXPECT_TRUE(DeleteDirectory(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(DeleteDirectory(tree.string()));
    // Only the named tree is removed, never its parent.
    EXPECT_TRUE(fs::exists(directory.Path()));
}

TEST(FileUtils, DirectoriesEndWithExactlyOneSeparator) {
    EXPECT_EQ(IncludeTrailingDirSeparator("/var/tmp"), "/var/tmp/");
    EXPECT_EQ(IncludeTrailingDirSeparator("/var/tmp/"), "/var/tmp/");
    EXPECT_EQ(IncludeTrailingDirSeparator("relative"), "relative/");

    for (const std::string& directory : {GetTempPath(), GetProgramDirectory()}) {
        SCOPED_TRACE(directory);
        ASSERT_FALSE(directory.empty());
        EXPECT_EQ(directory.back(), '/');
        // The last two characters must not both be separators, so "/var/tmp//" would fail.
        EXPECT_NE(directory.substr(directory.size() - 2), "//");
        EXPECT_TRUE(fs::is_directory(directory));
    }
    // The test binary is expected to be named host_tests and to sit in the program directory.
    EXPECT_EQ(fs::path(GetProgramDirectory()) / "host_tests", platform::ExecutablePath());
}

TEST(JSONUtils, GuessIsJSONLooksAtTheFirstNonBlankCharacter) {
    const struct {
        const char* Text;
        bool Expected;
    } cases[] = {
        {"{}", true},       {" \t\r\n[1, 2]", true}, {"", false},       {" \n ", false},
        {"text {}", false}, {"\"string\"", false},   {"<xml/>", false}, {"42", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        // Only the first non-blank character decides: an opening brace or bracket gives true.
        // Empty or blank text, and scalars such as a quoted string or a number, give false.
        EXPECT_EQ(TJSONUtils::GuessIsJSON(entry.Text), entry.Expected);
    }
}

TEST(JSONUtils, SafeAsStringGivesScalarsAsTextAndEverythingElseAsEmpty) {
    // The large value is the uint64 maximum, which does not fit in int64, and the key "Text"
    // differs from "text" only in case.
    const auto object = boost::json::parse(R"({"text": "Grüezi \"du\"", "empty": "", "negative": -5,
        "large": 18446744073709551615, "fraction": 1.5, "yes": true, "no": false, "null": null,
        "object": {"a": 1}, "array": [1]})")
                            .as_object();
    const struct {
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"text", "Grüezi \"du\""},
        {"empty", ""},
        {"negative", "-5"},
        {"large", "18446744073709551615"},
        {"yes", "true"},
        {"no", "false"},
        {"null", ""},
        {"object", ""},
        {"array", ""},
        {"missing", ""},
        {"Text", ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Name);
        // Keys are matched exactly. A missing key, null, an object or an array gives the empty
        // string.
        EXPECT_EQ(TJSONUtils::SafeAsString(object, entry.Name), entry.Expected);
    }
    // Only the value is fixed for a fraction; its spelling (1.5 or 1.5E0) is the serialiser's.
    EXPECT_EQ(boost::json::parse(TJSONUtils::SafeAsString(object, "fraction")).as_double(), 1.5);
}

} // namespace
} // namespace host
