#include "ChromiumPrinter.hpp"

#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using host::test::ReadTextFile;
using host::test::TScopedEnvironment;
using testing::AllOf;
using testing::HasSubstr;

// The policy the printer puts in front of every page.
const std::string Policy = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                           "style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; "
                           "form-action 'none'\">";

// A TCP port of this machine that a browser would reach if it could: whether anyone connected.
class TListener {
public:
    TListener() : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(FSocket, 16) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        FPort = ntohs(address.sin_port);
    }
    ~TListener() { close(FSocket); }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    unsigned short Port() const { return FPort; }
    bool Reached() const {
        const int accepted = accept(FSocket, nullptr, nullptr);
        if (accepted >= 0) {
            close(accepted);
        }
        return accepted >= 0;
    }

private:
    int FSocket;
    unsigned short FPort = 0;
};

// Stand-ins for the browser, as shell scripts that MEDIDATA_CHROMIUM names: each shows how the printer
// treats a browser that misbehaves in one way. Their own temporary folder (TMPDIR) is the test's, so a test
// sees whether the print folder is removed.
class ChromiumPrinter : public testing::Test {
protected:
    // Run by root, the printer runs the browser as nobody, who must reach the browser, the print folder and
    // what a fake browser writes: the scratch folder lets others pass, the shared folder in it lets them
    // write.
    void SetUp() override {
        fs::permissions(FScratch.Path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::create_directory(FTemporary);
        fs::create_directory(FShared);
        fs::permissions(FShared, fs::perms::all);
    }

    // A script whose body runs with $pdf the --print-to-pdf file and $page the local path of the page URL.
    std::string FakeBrowser(const std::string& body) {
        const std::string path = (FShared / "fake-chromium").string();
        host::test::WriteTextFile(path, "#!/bin/bash\n"
                                        "for argument; do\n"
                                        "  case $argument in\n"
                                        "    --print-to-pdf=*) pdf=${argument#--print-to-pdf=} ;;\n"
                                        "    file://*) page=$(printf '%b' \"$(echo \"${argument#file://}\" "
                                        "| sed 's/%/\\\\x/g')\") ;;\n"
                                        "  esac\n"
                                        "done\n" +
                                            body + "\n");
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }

    // The message of the printer's failure, or "" when it printed.
    std::string PrintFailure(const std::string& browser,
                             std::chrono::milliseconds limit = std::chrono::seconds(20),
                             const std::string& page = "<html><body>Leistung gekürzt</body></html>") {
        const TScopedEnvironment chromium("MEDIDATA_CHROMIUM", browser);
        try {
            hostapp::PrintToPdf(page, FPdf, limit);
        } catch (const host::Exception& error) {
            return error.Message();
        }
        return "";
    }

    host::test::TTempDir FScratch;
    const fs::path FTemporary = FScratch.Path() / "tmp dir";
    const fs::path FShared = FScratch.Path() / "shared";
    const TScopedEnvironment FTmpdir{"TMPDIR", FTemporary.string()};
    const std::string FPdf = FScratch.File("out.pdf");
};

TEST_F(ChromiumPrinter, ThePageReachesTheBrowserThroughAFileUrlWithAPolicyAndItsPdfTheTarget) {
    const std::string browser = FakeBrowser("{ printf '%%PDF-1.4\\n'; cat \"$page\"; } >\"$pdf\"");
    const struct {
        std::string Page;
        std::string Printed;
    } cases[] = {
        {"<html><body>Leistung gekürzt</body></html>", Policy + "<html><body>Leistung gekürzt</body></html>"},
        {"\n<!DOCTYPE html>\n<html><body>x</body></html>",
         "\n<!DOCTYPE html>" + Policy + "\n<html><body>x</body></html>"},
        {"<!doctype html><p>y", "<!doctype html>" + Policy + "<p>y"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PrintFailure(browser, std::chrono::seconds(20), c.Page), "");
        EXPECT_EQ(ReadTextFile(FPdf), "%PDF-1.4\n" + c.Printed);
        EXPECT_TRUE(fs::is_empty(FTemporary));
    }
}

// Whatever the page holds, the browser is shut in: it runs as no privileged user (root's processes would need
// Chromium's sandbox switched off), reaches no network, this machine's included, and is never told to run
// without its sandbox.
TEST_F(ChromiumPrinter, TheBrowserRunsWithoutPrivilegesOrNetworkAndKeepsItsSandbox) {
    TListener listener;
    const std::string browser = FakeBrowser(
        "{ printf '%%PDF-1.4\\n'; echo \"uid $(id -u)\"; echo \"arguments $*\"; echo \"home $HOME\"\n"
        "  if exec 3<>/dev/tcp/127.0.0.1/" +
        std::to_string(listener.Port()) +
        "; then echo reached; else echo unreachable; fi 2>/dev/null; } >\"$pdf\"");
    ASSERT_EQ(PrintFailure(browser), "");
    const std::string report = ReadTextFile(FPdf);
    EXPECT_THAT(report, HasSubstr("unreachable"));
    EXPECT_FALSE(listener.Reached());
    EXPECT_THAT(report, testing::Not(HasSubstr("uid 0\n")));
    EXPECT_THAT(report, testing::Not(HasSubstr("sandbox")));
    EXPECT_THAT(report, HasSubstr("home " + FTemporary.string() + "/medidata-pdf-"));
}

// Real Chromium, printing hostile pages the host would never make itself: no script runs, nothing is fetched
// from a listener of this machine, no file's content reaches the PDF.
TEST_F(ChromiumPrinter, RealChromiumRunsNoScriptAndFetchesNothing) {
    if (host::test::RunCommand("command -v chromium && command -v pdftotext").ExitCode != 0) {
        GTEST_SKIP() << "Chromium or pdftotext is not installed (Debian packages chromium, poppler-utils)";
    }
    TListener listener;
    const std::string secret = (FShared / "secret.txt").string();
    host::test::WriteTextFile(secret, "FILE-CONTENT-7f3a");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::string listen = "http://127.0.0.1:" + std::to_string(listener.Port());
    const std::string hostile = "<html><head><link rel=stylesheet href=\"" + listen +
                                "/css\"></head><body><p>Leistung gekürzt</p>"
                                "<script>document.body.append('SCRIPT-RAN');fetch('" +
                                listen +
                                "/fetch')</script>"
                                "<img src=\"" +
                                listen +
                                "/img\" onerror=\"document.body.append('HANDLER-RAN')\">"
                                "<iframe src=\"file://" +
                                secret + "\"></iframe><object data=\"file://" + secret +
                                "\"></object>"
                                "<iframe src=\"" +
                                listen + "/frame\"></iframe></body></html>";
    const TScopedEnvironment chromium("MEDIDATA_CHROMIUM", std::nullopt);
    ASSERT_NO_THROW(hostapp::PrintToPdf(hostile, FPdf));
    const auto text = host::test::RunCommand("pdftotext " + host::test::ShellQuote(FPdf) + " -");
    EXPECT_THAT(text.Out, HasSubstr("Leistung gekürzt"));
    for (const char* absent : {"SCRIPT-RAN", "HANDLER-RAN", "FILE-CONTENT-7f3a"}) {
        EXPECT_THAT(text.Out, testing::Not(HasSubstr(absent)));
    }
    // A page that moves itself elsewhere gets no further either.
    try {
        hostapp::PrintToPdf("<meta http-equiv=\"refresh\" content=\"0;url=" + listen + "/refresh\">x", FPdf);
    } catch (const host::Exception&) {
    }
    EXPECT_FALSE(listener.Reached());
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
        {"finds no sandbox",
         "echo 'FATAL:zygote_host_impl_linux.cc No usable sandbox!' >&2; exit 133",
         {"cannot use its sandbox on this machine", "does not run it without one", "nothing is printed",
          "failed (exit status 133)"}},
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
    const std::string helperPid = (FShared / "helper.pid").string();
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
