/*
 * Tests TDatabaseSettings, a store of values under section and key kept in a database, on SQLite
 * and PostgreSQL. They cover what absent keys read as, typed writes and reads across kinds, 32-bit
 * against 64-bit integer reads, exact matching of names, literal storage of text, and visibility
 * to other connections and processes. They also cover kept values, whose cost is measured by
 * counting statements on the connection. The fixture holds the database pointer so tests can count
 * statements and run raw queries on the connection the settings use.
 */
#include "host/settings/DatabaseSettings.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

class DatabaseSettings : public testing::TestWithParam<db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FFile = std::make_unique<test::TTestHostDatabase>(GetParam());
        FDatabase = FFile->Open();
        FSettings = std::make_unique<TDatabaseSettings>(FDatabase);
    }

    std::unique_ptr<test::TTestHostDatabase> FFile;
    std::shared_ptr<db::TDatabase> FDatabase;
    std::unique_ptr<TDatabaseSettings> FSettings;
};

// An absent key reads as an empty string, 0 or false. The Def reads return the default passed in.
TEST_P(DatabaseSettings, AbsentKeyReadsAsNeutralValueOrDefault) {
    EXPECT_FALSE(FSettings->KeyExists("Section", "Key"));
    EXPECT_EQ(FSettings->ReadString("Section", "Key"), "");
    EXPECT_EQ(FSettings->ReadInteger("Section", "Key"), 0);
    EXPECT_EQ(FSettings->ReadIntegerDef("Section", "Key", -5), -5);
    EXPECT_FALSE(FSettings->ReadBoolean("Section", "Key"));
    EXPECT_TRUE(FSettings->ReadBooleanDef("Section", "Key", true));
    EXPECT_EQ(FSettings->ReadRaw("Section", "Key"), "");
}

TEST_P(DatabaseSettings, EachKindRoundTripsAndALaterWriteReplacesTheKind) {
    FSettings->WriteString("S", "text", "hello");
    FSettings->WriteInteger("S", "number", -1234567);
    FSettings->WriteBoolean("S", "yes", true);
    FSettings->WriteBoolean("S", "no", false);
    EXPECT_EQ(FSettings->ReadString("S", "text"), "hello");
    EXPECT_EQ(FSettings->ReadInteger("S", "number"), -1234567);
    EXPECT_TRUE(FSettings->ReadBooleanDef("S", "yes", false));
    EXPECT_FALSE(FSettings->ReadBooleanDef("S", "no", true));

    // A later write of another kind replaces the stored value. After the empty string is written,
    // the key still exists, but ReadIntegerDef returns the default 77 because an empty text is no
    // integer.
    FSettings->WriteInteger("S", "text", 5);
    EXPECT_EQ(FSettings->ReadIntegerDef("S", "text", 0), 5);
    FSettings->WriteString("S", "number", "");
    EXPECT_TRUE(FSettings->KeyExists("S", "number"));
    EXPECT_EQ(FSettings->ReadIntegerDef("S", "number", 77), 77);
}

// Integer 42 reads as the text "42" and as true. Booleans read as the texts True and False, and as
// the integers 1 and 0, so False gives 0, not the default 9. A non-numeric text reads as integer 0
// or the given default. ReadBooleanDef of it returns whichever default is passed. The text "0"
// reads as false even with default true.
TEST_P(DatabaseSettings, ReadsAcrossKinds) {
    FSettings->WriteInteger("S", "integer", 42);
    FSettings->WriteBoolean("S", "true", true);
    FSettings->WriteBoolean("S", "false", false);
    FSettings->WriteString("S", "digits", "17");
    FSettings->WriteString("S", "word", "abc");
    FSettings->WriteString("S", "zero", "0");

    EXPECT_EQ(FSettings->ReadString("S", "integer"), "42");
    EXPECT_TRUE(FSettings->ReadBooleanDef("S", "integer", false));
    EXPECT_EQ(FSettings->ReadString("S", "true"), "True");
    EXPECT_EQ(FSettings->ReadString("S", "false"), "False");
    EXPECT_EQ(FSettings->ReadInteger("S", "true"), 1);
    EXPECT_EQ(FSettings->ReadIntegerDef("S", "false", 9), 0);
    EXPECT_EQ(FSettings->ReadInteger("S", "digits"), 17);
    EXPECT_EQ(FSettings->ReadInteger("S", "word"), 0);
    EXPECT_EQ(FSettings->ReadIntegerDef("S", "word", 3), 3);
    EXPECT_TRUE(FSettings->ReadBooleanDef("S", "word", true));
    EXPECT_FALSE(FSettings->ReadBooleanDef("S", "word", false));
    EXPECT_FALSE(FSettings->ReadBooleanDef("S", "zero", true));
}

// ReadIntegerDef gives back the full 64-bit value, and ReadInteger gives 0 once the value leaves
// int32 range. For example, (1 << 32) | 5 = 4,294,967,301 has 5 in its low half but reads as 0.
// The value 2,147,483,648, one past the int32 maximum, also reads as 0.
TEST_P(DatabaseSettings, ReadIntegerIs32BitAndReadIntegerDefIs64Bit) {
    const struct {
        std::int64_t Stored;
        std::int32_t As32;
    } cases[] = {
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()},
        // Out of 32-bit range: must read as neutral, never as the truncated low half.
        {std::int64_t{1} << 32 | 5, 0},
        {std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, 0},
        {std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1, 0},
        {std::numeric_limits<std::int64_t>::max(), 0},
        {std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Stored);
        // Every case rewrites the same key, so each read sees only that case's value.
        FSettings->WriteInteger("S", "value", entry.Stored);
        EXPECT_EQ(FSettings->ReadIntegerDef("S", "value", 0), entry.Stored);
        EXPECT_EQ(FSettings->ReadInteger("S", "value"), entry.As32);
    }
}

// Names match exactly: case, trailing spaces and prefixes all count, and section and key cannot be
// swapped. The two entries with "|" would both read "a|b|c" if the names were simply joined with
// that character, yet each keeps its own value.
TEST_P(DatabaseSettings, SectionsAndKeysAreExact) {
    FSettings->WriteString("Section", "Key", "stored");
    FSettings->WriteString("a|b", "c", "first");
    FSettings->WriteString("a", "b|c", "second");

    const std::pair<std::string, std::string> others[] = {
        {"section", "Key"},  {"Section", "key"}, {"SECTION", "KEY"}, {"Section ", "Key"},
        {"Section", "Key "}, {"Section", "Ke"},  {"", "Key"},        {"Key", "Section"},
    };
    for (const auto& [section, key] : others) {
        SCOPED_TRACE(section + "/" + key);
        EXPECT_FALSE(FSettings->KeyExists(section, key));
        EXPECT_EQ(FSettings->ReadString(section, key), "");
    }
    EXPECT_EQ(FSettings->ReadString("Section", "Key"), "stored");
    EXPECT_EQ(FSettings->ReadString("a|b", "c"), "first");
    EXPECT_EQ(FSettings->ReadString("a", "b|c"), "second");

    // A delete spelled in a different case removes nothing.
    FSettings->DeleteKey("section", "Key");
    EXPECT_TRUE(FSettings->KeyExists("Section", "Key"));
    FSettings->DeleteKey("Section", "Key");
    EXPECT_FALSE(FSettings->KeyExists("Section", "Key"));
}

// Quotes, statement separators, comment markers, the percent and underscore wildcard characters,
// line breaks, non-ASCII text and "?" are each used as section, key and value at once. All must
// read back unchanged.
TEST_P(DatabaseSettings, StoresTextLiterally) {
    const std::string texts[] = {
        "O'Brien",
        "a;b;c",
        "\"quoted\"",
        "'); DROP TABLE host_settings; --",
        "x' OR '1'='1",
        "100%_match",
        "line one\nline two\r\n\ttab",
        "Grüezi 日本",
        "?",
        "",
    };
    // The length 10 is given explicitly, so the string keeps the bytes after the zero byte.
    const std::string withZeroByte("nul\0inside", 10);
    if (GetParam() == db::TDbBackend::SQLite) {
        FSettings->WriteString("zero", "byte", withZeroByte);
        EXPECT_EQ(FSettings->ReadString("zero", "byte"), withZeroByte);
        // The entry is removed here so the row count below holds only the texts.
        FSettings->DeleteKey("zero", "byte");
    } else {
        // The server's text type has no zero byte: refused, never silently cut short.
        EXPECT_THROW(FSettings->WriteString("zero", "byte", withZeroByte), Exception);
        EXPECT_FALSE(FSettings->KeyExists("zero", "byte"));
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        FSettings->WriteString(text, text, text);
        EXPECT_EQ(FSettings->ReadString(text, text), text);
        EXPECT_EQ(FSettings->ReadRaw(text, text), text);
    }
    // Each section and key above was its own entry, and the table survived them all.
    EXPECT_EQ(db::AsInt64(FDatabase->Query("SELECT COUNT(*) FROM host_settings").at(0).at(0)),
              static_cast<std::int64_t>(std::size(texts)));
    // No entry with section "x" and key "1" is found, although texts above contain those
    // characters.
    EXPECT_FALSE(FSettings->KeyExists("x", "1"));
}

TEST_P(DatabaseSettings, ASecondConnectionSeesWritesAtOnce) {
    // This is a separate connection to the same database. Each side reads the other's write, typed
    // replacement and delete without reopening.
    TDatabaseSettings other(FFile->Open());
    EXPECT_FALSE(other.KeyExists("S", "k"));

    FSettings->WriteString("S", "k", "from first");
    EXPECT_EQ(other.ReadString("S", "k"), "from first");

    other.WriteInteger("S", "k", 8);
    EXPECT_EQ(FSettings->ReadIntegerDef("S", "k", 0), 8);

    other.DeleteKey("S", "k");
    EXPECT_FALSE(FSettings->KeyExists("S", "k"));
}

TEST_P(DatabaseSettings, AnotherProcessSeesWritesAndItsWritesAreSeen) {
    FSettings->WriteString("Shared", "fromParent", "parent value");
    ASSERT_EQ(FSettings->ReadString("Shared", "fromChild"), "");

    // After fork both processes use the same database file or server.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child opens its own connection: a SQLite connection must not be used across fork().
        int status = 1;
        try {
            TDatabaseSettings settings(FFile->Open());
            if (settings.ReadString("Shared", "fromParent") == "parent value") {
                settings.WriteString("Shared", "fromChild", "child value");
                settings.WriteInteger("Shared", "childPid", getpid());
                status = 0;
            } else {
                status = 2;
            }
        } catch (...) {
            status = 3;
        }
        // _exit ends the child without running atexit handlers or static destructors, so the child
        // runs none of the test framework's shutdown and does not flush stdio buffers inherited
        // from the parent.
        _exit(status);
    }

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The status code is read only after WIFEXITED confirms the child ended through exit rather
    // than by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: did not finish, 2: did not see the parent's write, 3: raised";
    EXPECT_EQ(FSettings->ReadString("Shared", "fromChild"), "child value");
    // The child stored its own pid, and it reads back as the pid fork returned to the parent.
    EXPECT_EQ(FSettings->ReadIntegerDef("Shared", "childPid", 0), child);
}

// A value read is kept: reading it again costs one look at the count of settings changes, and within one
// snapshot of the database one look for every value; a write of another connection is read at the next look.
TEST_P(DatabaseSettings, KeptValuesCostOneLookAndAWriteElsewhereIsReadAtTheNext) {
    // One key is never written. The first loop reads every key once, so each value, including the
    // absence, is already kept before the counting starts.
    const std::vector<std::string> keys{"BaseURL", "MediDataUsername", "MediDataPassword", "ClientID",
                                        "Absent"};
    for (const std::string& key : keys) {
        if (key != "Absent") {
            FSettings->WriteString("MediPort", key, key + " value");
        }
        FSettings->ReadString("MediPort", key);
    }
    const auto valueOf = [](const std::string& key) { return key == "Absent" ? "" : key + " value"; };

    // Five reads of kept values cost five statements, one look each at the change count.
    auto before = FDatabase->StatementCount();
    for (const std::string& key : keys) {
        EXPECT_EQ(FSettings->ReadString("MediPort", key), valueOf(key));
    }
    EXPECT_EQ(FDatabase->StatementCount() - before, keys.size()) << "one look for each read";

    before = FDatabase->StatementCount();
    // Inside one snapshot the same five reads cost a single statement in total.
    FDatabase->InSnapshot([&] {
        for (const std::string& key : keys) {
            EXPECT_EQ(FSettings->ReadString("MediPort", key), valueOf(key));
        }
    });
    EXPECT_EQ(FDatabase->StatementCount() - before, 1u) << "one look for the snapshot";

    // The other connection changes one kept value and creates the key that was absent. The next
    // snapshot must read both new values and still the unchanged BaseURL, so a kept absence is
    // refreshed as well.
    TDatabaseSettings other(FFile->Open());
    other.WriteString("MediPort", "ClientID", "changed");
    other.WriteString("MediPort", "Absent", "now there");
    FDatabase->InSnapshot([&] {
        EXPECT_EQ(FSettings->ReadString("MediPort", "ClientID"), "changed");
        EXPECT_EQ(FSettings->ReadString("MediPort", "Absent"), "now there");
        EXPECT_EQ(FSettings->ReadString("MediPort", "BaseURL"), "BaseURL value");
    });
}

// Runs each test once per backend, and BackendName gives each instance a readable name.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseSettings,
                         testing::Values(db::TDbBackend::SQLite, db::TDbBackend::PostgreSQL),
                         test::BackendName);

} // namespace
} // namespace host
