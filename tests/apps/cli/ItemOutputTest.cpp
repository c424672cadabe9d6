/*
 * Tests for `items show` writing an item's body to a file with --output and printing it to PDF
 * with --pdf, on a fixture where item 2 is a rendered response and item 1 an invoice without a
 * body. Each test runs the host command through Run, then checks its exit code, its stdout and
 * stderr text, and which files exist afterwards. Printing through Chromium is skipped when neither
 * chromium nor chromium-browser is on PATH.
 */
#include "InvoiceRoadFixture.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using host::test::ReadTextFile;
using host::test::TScopedEnvironment;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// The shell's `command -v` exits with 0 when either name resolves on PATH.
bool ChromiumInstalled() {
    return host::test::RunCommand("command -v chromium || command -v chromium-browser").ExitCode == 0;
}

// Only file names of the folder's direct entries go in; the set sorts them, so two listings
// compare equal however the directory iterator orders them.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Item 2 is a response the simulator's insurer answered and the host rendered; item 1 the invoice sent.
class ResponsePage : public hostapp::test::TInvoiceRoad {
protected:
    // The response is received only when the base SetUp did not already fail fatally, so later
    // steps never run on a half-built fixture.
    void SetUp() override {
        TInvoiceRoad::SetUp();
        if (!HasFatalFailure()) {
            ReceiveResponse();
        }
    }

    // The page printed by `--body` is the reference that every written file is compared with.
    std::string Body() {
        const host::test::TCommandRun shown = Run({"items", "show", "2", "--body"});
        EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
        return shown.Out;
    }
};

TEST_F(ResponsePage, OutputWritesExactlyWhatBodyPrintsAndReplacesAnOlderFile) {
    const std::string body = Body();
    ASSERT_THAT(body, StartsWith("<html"));
    const std::string page = FDirectory + "/page.html";
    // An existing, longer file checks that the old content is replaced entirely, with no leftover
    // tail after the new page.
    host::test::WriteTextFile(page, "an older page, longer than nothing");
    // The output must be the same with and without --body, so --output on its own writes the body.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"items", "show", "2", "--body", "--output", page},
          {"items", "show", "2", "--output", page}}) {
        const host::test::TCommandRun written = Run(command);
        ASSERT_EQ(written.ExitCode, 0) << written.Err;
        EXPECT_EQ(written.Out, "item 2: page written to " + page + "\n");
        EXPECT_EQ(ReadTextFile(page), body);
    }
    // Masking with perms::all ignores any special bits; only owner read and write may remain.
    EXPECT_EQ(fs::status(page).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the page holds a patient's data";
}

TEST_F(ResponsePage, AnOutputThatCannotBeWrittenFailsNamingThePathAndLeavesNothing) {
    fs::create_directory(FDirectory + "/taken");
    const std::set<std::string> before = Names(FDirectory);
    // One target's parent folder is missing; the other is an existing folder, which a file cannot
    // replace.
    for (const std::string& target : {FDirectory + "/missing/page.html", FDirectory + "/taken"}) {
        const host::test::TCommandRun refused = Run({"items", "show", "2", "--output", target});
        EXPECT_NE(refused.ExitCode, 0) << target;
        EXPECT_THAT(refused.Err, HasSubstr("Cannot write " + target + ": ")) << target;
        EXPECT_EQ(refused.Out, "") << target;
        // The listing taken before includes "taken", so any stray file left by the failed write
        // shows up as a difference.
        EXPECT_EQ(Names(FDirectory), before) << target << ": no half-written file is left";
        EXPECT_TRUE(fs::is_empty(FDirectory + "/taken")) << target;
    }
}

TEST_F(ResponsePage, AnItemWithoutABodyIsRefusedAndNoFileMade) {
    const std::string target = FDirectory + "/invoice.out";
    // Item 1 has no body, so both options are refused before any file is made.
    for (const char* option : {"--output", "--pdf"}) {
        const host::test::TCommandRun refused = Run({"items", "show", "1", option, target});
        EXPECT_NE(refused.ExitCode, 0) << option;
        EXPECT_THAT(refused.Err, HasSubstr("Item 1 has no body")) << option;
        EXPECT_FALSE(fs::exists(target)) << option;
    }
}

// The folder that hands the page to the browser is made in TMPDIR; a space in its path must survive the
// file URL the browser is given.
TEST_F(ResponsePage, PdfIsPrintedByChromiumAndItsPrintFolderRemoved) {
    if (!ChromiumInstalled()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
    }
    const fs::path temporary = FDirectory + "/tmp dir";
    fs::create_directory(temporary);
    const TScopedEnvironment tmpdir("TMPDIR", temporary.string());
    const TScopedEnvironment chromium("MEDIDATA_CHROMIUM", std::nullopt);
    const std::string pdf = FDirectory + "/response.pdf";
    const std::string page = FDirectory + "/response.html";

    // When both options are given, the page line is printed before the PDF line.
    const host::test::TCommandRun printed = Run({"items", "show", "2", "--pdf", pdf, "--output", page});
    ASSERT_EQ(printed.ExitCode, 0) << printed.Err;
    EXPECT_EQ(printed.Out, "item 2: page written to " + page + "\nitem 2: PDF written to " + pdf + "\n");
    EXPECT_THAT(ReadTextFile(pdf), StartsWith("%PDF-"));
    // More than 1000 bytes shows a real document was printed, not just a header.
    EXPECT_GT(fs::file_size(pdf), 1000u);
    EXPECT_EQ(ReadTextFile(page), Body());
    EXPECT_TRUE(fs::is_empty(temporary)) << "the print folder and everything Chromium wrote are gone";
}

TEST_F(ResponsePage, PdfWithoutChromiumSaysWhatToInstall) {
    const fs::path emptyFolder = FDirectory + "/no-programs";
    fs::create_directory(emptyFolder);
    const std::string pdf = FDirectory + "/response.pdf";
    struct TCase {
        const char* Name;
        std::optional<std::string> Chromium;
        std::optional<std::string> Path;
        const char* Detail;
    };
    // Each case hides Chromium in a different way, and Detail is the part of the error message
    // specific to that way.
    const TCase cases[] = {
        {"MEDIDATA_CHROMIUM names a missing file", FDirectory + "/no-chromium", std::nullopt,
         "MEDIDATA_CHROMIUM names"},
        {"nothing on PATH", std::nullopt, emptyFolder.string(), "neither chromium nor chromium-browser"},
    };
    for (const TCase& each : cases) {
        const TScopedEnvironment chromium("MEDIDATA_CHROMIUM", each.Chromium);
        // PATH is overridden only in cases that set one, and the optional is destroyed at the end
        // of each iteration.
        std::optional<TScopedEnvironment> path;
        if (each.Path) {
            path.emplace("PATH", each.Path);
        }
        const host::test::TCommandRun refused = Run({"items", "show", "2", "--pdf", pdf});
        EXPECT_NE(refused.ExitCode, 0) << each.Name;
        EXPECT_THAT(refused.Err,
                    AllOf(HasSubstr("needs Chromium (Debian package chromium)"), HasSubstr(each.Detail)))
            << each.Name;
        EXPECT_FALSE(fs::exists(pdf)) << each.Name;
    }
}

} // namespace
