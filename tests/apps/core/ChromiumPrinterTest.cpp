#include "ChromiumPrinter.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using host::test::ReadTextFile;
using host::test::TScopedEnvironment;
using testing::AllOf;
using testing::HasSubstr;

// Stand-ins for the browser, as shell scripts that MEDIDATA_CHROMIUM names: each shows how the printer
// treats a browser that misbehaves in one way. Their own temporary folder (TMPDIR) is the test's, so a test
// sees whether the print folder is removed.
class ChromiumPrinter : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(FTemporary); }

    // A script whose body runs with $pdf the --print-to-pdf file and $page the local path of the page URL.
    std::string FakeBrowser(const std::string& body) {
        const std::string path = FScratch.File("fake-chromium");
        host::test::WriteTextFile(path, "#!/bin/bash\n"
                                        "for argument; do\n"
                                        "  case $argument in\n"
                                        "    --print-to-pdf=*) pdf=${argument#--print-to-pdf=} ;;\n"
                                        "    file://*) page=$(printf '%b' \"$(echo \"${argument#file://}\" "
                                        "| sed 's/%/\\\\x/g')\") ;;\n"
                                        "  esac\n"
                                        "done\n" +
                                            body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // The message of the printer's failure, or "" when it printed.
    std::string PrintFailure(const std::string& browser,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const TScopedEnvironment chromium("MEDIDATA_CHROMIUM", browser);
        try {
            hostapp::PrintToPdf("<html><body>Leistung gekürzt</body></html>", FPdf, limit);
        } catch (const host::Exception& error) {
            return error.Message();
        }
        return "";
    }

    host::test::TTempDir FScratch;
    const fs::path FTemporary = FScratch.Path() / "tmp dir";
    const TScopedEnvironment FTmpdir{"TMPDIR", FTemporary.string()};
    const std::string FPdf = FScratch.File("out.pdf");
};

TEST_F(ChromiumPrinter, ThePageReachesTheBrowserThroughAFileUrlAndItsPdfTheTarget) {
    const std::string browser = FakeBrowser("{ printf '%%PDF-1.4\\n'; cat \"$page\"; } >\"$pdf\"");
    ASSERT_EQ(PrintFailure(browser), "");
    EXPECT_EQ(ReadTextFile(FPdf), "%PDF-1.4\n<html><body>Leistung gekürzt</body></html>");
    EXPECT_TRUE(fs::is_empty(FTemporary));
}

TEST_F(ChromiumPrinter, ABrowserThatFailsOrPrintsNoPdfLeavesNoFile) {
    struct TCase {
        const char* Name;
        std::string Body;
        std::vector<std::string> Said;
    };
    const TCase cases[] = {
        {"exits with an error",
         "echo 'Missing X server or $DISPLAY' >&2; exit 1",
         {"failed (exit status 1)", "Missing X server or $DISPLAY"}},
        {"writes nothing", "echo 'done'", {"wrote no PDF", "done"}},
        {"writes no PDF", "echo '<html>' >\"$pdf\"", {"wrote a file that is no PDF (7 bytes)"}},
        {"writes an empty file", ": >\"$pdf\"", {"wrote a file that is no PDF (0 bytes)"}},
    };
    for (const TCase& each : cases) {
        const std::string failure = PrintFailure(FakeBrowser(each.Body));
        for (const std::string& part : each.Said) {
            EXPECT_THAT(failure, HasSubstr(part)) << each.Name;
        }
        EXPECT_FALSE(fs::exists(FPdf)) << each.Name;
        EXPECT_TRUE(fs::is_empty(FTemporary)) << each.Name << ": the print folder is removed";
    }
}

// A browser that hangs, with a helper process of its own: the time limit ends both, not only the first.
TEST_F(ChromiumPrinter, AHungBrowserAndItsHelpersAreStoppedAtTheTimeLimit) {
    const std::string helperPid = FScratch.File("helper.pid");
    const std::string browser =
        FakeBrowser("sleep 300 & echo $! >" + host::test::ShellQuote(helperPid) + "\nwait");
    EXPECT_THAT(PrintFailure(browser, std::chrono::milliseconds(500)),
                AllOf(HasSubstr(browser), HasSubstr("did not finish printing within 500 ms")));
    EXPECT_FALSE(fs::exists(FPdf));
    EXPECT_TRUE(fs::is_empty(FTemporary));
    const std::string pid = ReadTextFile(helperPid);
    ASSERT_FALSE(pid.empty());
    // Killed, it is gone or a zombie until its new parent reaps it. The signal was sent, not necessarily
    // acted on yet: a busy machine may leave the helper on its way out for a moment.
    std::string state;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        std::ifstream stat("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
        std::string id, name;
        if (!(stat >> id >> name >> state) || state == "Z") {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the helper still runs 5 s after the time limit, state " << state;
}

} // namespace
