// The service under the faults of a practice's own machine, each set up for real: copies and odd files in the
// outbox, a second service on another database, a slow writer, folders removed or made read-only, a database
// server restarted under an active service and its standby, a service that stopped. Whatever happened,
// nothing is uploaded twice, the service is still running and retrieving afterwards, `status` answers with
// the exit code a monitoring plugin expects, and what went wrong is a warning or an error in the event log.
#include "ServiceFixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hostapp::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

enum TStatusExit { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// A command line that runs without the capabilities that let root read and write past file permissions: as
// root (in CI) an unreadable file or a read-only folder would be no fault at all.
std::string WithoutOverridingPermissions(const std::string& command) {
    return geteuid() == 0 ? "setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all " + command
                          : command;
}

class OperationsFaults : public TServiceFixture {
protected:
    fs::path Outbox() const { return FScratch.Path() / "outbox"; }

    // The service on the outbox, as systemd runs it under its own user: it may not read past permissions.
    std::unique_ptr<TChild> StartOutboxService(const std::string& journal,
                                               const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"run",      "--interval-ms",  "300", "--queue-check-ms", "100",
                                           "--outbox", Outbox().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto service =
            std::make_unique<TChild>("exec " + WithoutOverridingPermissions(HostCommand(arguments)) +
                                         " >/dev/null 2>" + host::test::ShellQuote(FScratch.File(journal)),
                                     SIGKILL);
        WaitFor([&] { return Journal(journal).find("service: active") != std::string::npos; }, "the service");
        return service;
    }

    // An invoice to the accepting insurer, finished long ago, dropped into the outbox under `name`.
    std::string Drop(const std::string& name, const std::string& requestId) {
        const std::string path = Invoice("outbox/" + name, AcceptingInsurer, requestId);
        MakeOld(path);
        return path;
    }

    bool InFolder(const std::string& folder, const std::string& name) const {
        return fs::exists(fs::symlink_status(Outbox() / folder / name));
    }

    std::string Reason(const std::string& name) const {
        return boxsim::test::ReadFile((Outbox() / "failed" / (name + ".reason.txt")).string());
    }

    // The service is still there and goes on retrieving: a retrieval happens after this moment.
    void ExpectStillRetrieving(TChild& service, const std::string& journal) {
        const std::size_t retrievals = Count(Journal(journal), "retrieve: ");
        WaitFor([&] { return Count(Journal(journal), "retrieve: ") > retrievals; }, "a later retrieval");
        EXPECT_EQ(kill(service.Pid(), 0), 0) << "the service ended";
    }

    int StatusExit() const { return Host({"status"}).ExitCode; }

    // A second practice on a database of its own, set up for the same Box.
    std::unique_ptr<host::test::TTestHostDatabase> SecondPractice() {
        auto other = std::make_unique<host::test::TTestHostDatabase>(GetParam());
        const auto run = [&](const std::vector<std::string>& arguments) {
            const host::test::TCommandRun result =
                host::test::RunCommand(HostCommandOn(other->Location(), arguments));
            EXPECT_EQ(result.ExitCode, 0) << arguments[0] << ": " << result.Err;
        };
        run({"init"});
        for (const auto& command : BoxAccountCommands(*FPki)) {
            run(command);
        }
        run({"settings", "set", "BaseURL", FBox->BaseUrl()});
        return other;
    }

    // The service of the practice at `location` on this test's outbox.
    std::unique_ptr<TChild> StartOutboxServiceOn(const std::string& location, const std::string& journal) {
        return std::make_unique<TChild>("exec " +
                                            WithoutOverridingPermissions(HostCommandOn(
                                                location, {"run", "--interval-ms", "300", "--queue-check-ms",
                                                           "100", "--outbox", Outbox().string()})) +
                                            " >/dev/null 2>" + host::test::ShellQuote(FScratch.File(journal)),
                                        SIGKILL);
    }

    // The file written anew under its name and renamed over the old one, as export programs do.
    void Replace(const std::string& name, const std::string& text) {
        const fs::path part = Outbox() / ("." + name + ".part");
        boxsim::test::WriteFile(part.string(), text);
        MakeOld(part.string());
        fs::rename(part, Outbox() / name);
    }

    static std::string InvoiceText(const std::string& requestId) {
        std::string text = boxsim::test::InvoiceFixture(AcceptingInsurer);
        return text.replace(text.find("R-2024-0815"), 11, requestId);
    }

    void ExpectEachUploadedOnce() const {
        for (const auto& [document, count] : UploadsByDocument()) {
            EXPECT_EQ(count, 1) << document << " was uploaded more than once";
        }
    }

    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
            ++count;
        }
        return count;
    }
};

// The same bytes under another name are the same invoice: refused, named in the event log, and counted by
// `status` until a person acknowledges them.
TEST_P(OperationsFaults, ACopyUnderAnotherNameIsRefusedAndShown) {
    StartBox();
    fs::create_directories(Outbox());
    const std::string original = Drop("4711.xml", "R-4711");
    const std::string copy = FScratch.File("4711-copy.xml");
    fs::copy_file(original, copy);
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return InFolder("sent", "4711.xml"); }, "the invoice sent");

    fs::copy_file(copy, Outbox() / "4711 (copy).xml");
    MakeOld((Outbox() / "4711 (copy).xml").string());
    WaitFor([&] { return InFolder("failed", "4711 (copy).xml.reason.txt"); }, "the copy refused");
    EXPECT_THAT(Reason("4711 (copy).xml"), HasSubstr("was already sent as item 1"));
    EXPECT_THAT(Host({"log", "--level", "warning"}).Out, HasSubstr("4711 (copy).xml moved to failed/"));
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_EQ(status.ExitCode, Warning) << status.Out;
    EXPECT_THAT(status.Out, HasSubstr("4711 (copy).xml: The same invoice"));
    ExpectStillRetrieving(*service, "journal");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-4711", 1}}));
}

// Two services on two databases watching one folder: the first claims it, the second is refused it and says
// by whom, and every invoice goes to the Box once.
TEST_P(OperationsFaults, ASecondServiceOnAnotherDatabaseIsRefusedTheOutbox) {
    StartBox();
    fs::create_directories(Outbox());
    const auto first = StartOutboxService("journal-1");

    const auto otherDatabase = SecondPractice();
    const auto onOther = [&](const std::vector<std::string>& arguments) {
        return HostCommandOn(otherDatabase->Location(), arguments);
    };
    const auto second = StartOutboxServiceOn(otherDatabase->Location(), "journal-2");
    WaitFor([&] { return Journal("journal-2").find("claimed by another service") != std::string::npos; },
            "the second service refused");
    EXPECT_THAT(Journal("journal-2"), HasSubstr("(medidata-host pid "));

    for (const char* bill : {"R-1", "R-2", "R-3"}) {
        Drop(std::string(bill) + ".xml", bill);
    }
    WaitFor(
        [&] {
            return InFolder("sent", "R-1.xml") && InFolder("sent", "R-2.xml") && InFolder("sent", "R-3.xml");
        },
        "every invoice sent");
    const host::test::TCommandRun secondStatus = host::test::RunCommand(onOther({"status"}));
    EXPECT_EQ(secondStatus.ExitCode, Critical) << secondStatus.Out;
    EXPECT_THAT(secondStatus.Out, HasSubstr("claimed by another service"));
    EXPECT_EQ(kill(second->Pid(), 0), 0) << "the refused service ended";
    ExpectStillRetrieving(*first, "journal-1");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-1", 1}, {"R-2", 1}, {"R-3", 1}}));
}

// What is no plain readable invoice (a file the service may not read, a link, a pipe, a folder) is refused
// with its reason, unread and unfollowed, and the invoice sorted after all of them still goes out.
TEST_P(OperationsFaults, FilesThatCannotBeSentAreRefusedAndHoldNothingBack) {
    StartBox();
    fs::create_directories(Outbox());
    Drop("a-unreadable.xml", "R-UNREADABLE");
    fs::permissions(Outbox() / "a-unreadable.xml", fs::perms::none);
    const std::string elsewhere = Invoice("elsewhere.xml", AcceptingInsurer, "R-ELSEWHERE");
    fs::create_symlink(elsewhere, Outbox() / "b-link.xml");
    ASSERT_EQ(mkfifo((Outbox() / "c-pipe.xml").c_str(), 0600), 0);
    fs::create_directory(Outbox() / "d-folder.xml");
    const std::string hostileName = "e-\x1b]0;owned\x07.xml";
    boxsim::test::WriteFile((Outbox() / hostileName).string(), "<not an invoice");
    MakeOld((Outbox() / hostileName).string());
    Drop("z.xml", "R-Z");
    const auto service = StartOutboxService("journal");

    WaitFor([&] { return InFolder("sent", "z.xml"); }, "the good invoice sent");
    const struct {
        const char* Name;
        const char* Reason;
    } refused[] = {{"a-unreadable.xml", "Permission denied"},
                   {"b-link.xml", "symbolic link"},
                   {"c-pipe.xml", "named pipe"},
                   {"d-folder.xml", "a folder"}};
    const std::string warnings = Host({"log", "--level", "warning"}).Out;
    for (const auto& file : refused) {
        SCOPED_TRACE(file.Name);
        WaitFor([&] { return InFolder("failed", std::string(file.Name) + ".reason.txt"); }, "the refusal");
        EXPECT_THAT(Reason(file.Name), HasSubstr(file.Reason));
        EXPECT_THAT(Host({"log", "--level", "warning"}).Out,
                    HasSubstr(std::string(file.Name) + " moved to failed/"));
    }
    // A name that would retitle the terminal is shown, not obeyed, wherever it is printed.
    WaitFor([&] { return InFolder("failed", hostileName + ".reason.txt"); }, "the hostile name refused");
    const std::string log = Host({"log", "--level", "warning"}).Out;
    EXPECT_THAT(log, HasSubstr("e-\\x1b]0;owned\\x07.xml moved to failed/"));
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_THAT(status.Out, HasSubstr("e-\\x1b]0;owned\\x07.xml: It is no invoice"));
    for (const std::string& printed : {log, status.Out, Journal("journal")}) {
        EXPECT_EQ(printed.find('\x1b'), std::string::npos);
    }
    EXPECT_EQ(status.ExitCode, Warning);
    ExpectStillRetrieving(*service, "journal");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-Z", 1}}));
}

// A writer that pauses mid-file longer than the resting time: the half file is not taken, the whole one is,
// once.
TEST_P(OperationsFaults, ASlowWriterIsWaitedForAndItsInvoiceSentOnce) {
    StartBox();
    fs::create_directories(Outbox());
    const auto service = StartOutboxService("journal");
    std::string text = boxsim::test::InvoiceFixture(AcceptingInsurer);
    text.replace(text.find("R-2024-0815"), 11, "R-SLOW");
    {
        std::ofstream file(Outbox() / "slow.xml", std::ios::binary);
        file << text.substr(0, text.size() / 2) << std::flush;
        std::this_thread::sleep_for(3500ms);
        file << text.substr(text.size() / 2);
    }
    WaitFor([&] { return InFolder("sent", "slow.xml"); }, "the invoice sent");
    EXPECT_TRUE(fs::is_empty(Outbox() / "failed"));
    EXPECT_EQ(StatusExit(), Ok);
    ExpectStillRetrieving(*service, "journal");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-SLOW", 1}}));
}

// The folder for sent files removed while the service runs: it is made again, and nothing stops.
TEST_P(OperationsFaults, ARemovedSentFolderIsMadeAgain) {
    StartBox();
    fs::create_directories(Outbox());
    Drop("first.xml", "R-FIRST");
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return InFolder("sent", "first.xml"); }, "the first invoice sent");
    fs::remove_all(Outbox() / "sent");
    Drop("second.xml", "R-SECOND");
    WaitFor([&] { return InFolder("sent", "second.xml"); }, "the second invoice sent");
    EXPECT_EQ(fs::status(Outbox() / "sent").permissions(), fs::perms::owner_all);
    EXPECT_EQ(StatusExit(), Ok);
    ExpectStillRetrieving(*service, "journal");
    ExpectEachUploadedOnce();
}

// An outbox made read-only after the service claimed it: the invoice goes out once, its file cannot be moved,
// `status` is critical and says why, and once the folder is writable again the file is moved and all is well.
TEST_P(OperationsFaults, AReadOnlyOutboxIsCriticalUntilItCanBeUsedAgain) {
    StartBox();
    fs::create_directories(Outbox());
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return fs::exists(Outbox() / "sent"); }, "the outbox prepared");
    fs::permissions(Outbox(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Drop("locked.xml", "R-LOCKED");
    WaitFor([&] { return UploadsByDocument().contains("R-LOCKED"); }, "the invoice sent");
    WaitFor([&] { return StatusExit() == Critical; }, "status critical");
    EXPECT_THAT(Host({"status"}).Out, HasSubstr("files cannot be moved out of it"));
    EXPECT_THAT(Host({"log", "--level", "error"}).Out, HasSubstr("outbox: files cannot be moved out of it"));
    ExpectStillRetrieving(*service, "journal");

    fs::permissions(Outbox(), fs::perms::owner_all);
    WaitFor([&] { return InFolder("sent", "locked.xml"); }, "the file moved once the folder is writable");
    WaitFor([&] { return StatusExit() == Ok; }, "status back to OK");
    EXPECT_THAT(Host({"log"}).Out, HasSubstr("outbox: usable again"));
    ExpectEachUploadedOnce();
}

// A service that was stopped (SIGSTOP, a hung process) says nothing about itself any more: `status` sees its
// heartbeat grow old and is critical, and well again once it goes on.
TEST_P(OperationsFaults, AStoppedServiceIsCriticalOnceItsHeartbeatIsOld) {
    StartBox();
    const auto service = StartService("journal", {});
    WaitFor([&] { return Journal("journal").find("retrieve: ") != std::string::npos; }, "a retrieval");
    EXPECT_EQ(StatusExit(), Ok);
    service->Signal(SIGSTOP);
    WaitFor([&] { return StatusExit() == Critical; }, "status critical");
    EXPECT_THAT(Host({"status"}).Out, HasSubstr("has not been heard of since"));
    service->Signal(SIGCONT);
    WaitFor([&] { return StatusExit() == Ok; }, "status OK again");
    ExpectStillRetrieving(*service, "journal");
}

// The outbox claim is held, not taken once: the lock file removed by hand, or the folder moved aside and made
// anew (as when a share is mounted again), and then a second service on another database started on the same
// path. One of the two takes the files and the other says that it does not; every invoice goes out once.
TEST_P(OperationsFaults, AClaimLostToTheFolderOrItsLockFileIsNeverShared) {
    StartBox();
    fs::create_directories(Outbox());
    const struct {
        const char* Name;
        std::function<void()> Disturb;
    } cases[] = {
        {"lock file removed", [&] { fs::remove(Outbox() / ".medidata-host.lock"); }},
        {"folder moved aside and made anew",
         [&] {
             fs::rename(Outbox(), FScratch.Path() / "outbox.old");
             fs::create_directory(Outbox());
         }},
    };
    int row = 0;
    for (const auto& disturbance : cases) {
        SCOPED_TRACE(disturbance.Name);
        const std::string suffix = "-" + std::to_string(++row);
        const auto first = StartOutboxService("journal-a" + suffix);
        WaitFor([&] { return fs::exists(Outbox() / ".medidata-host.lock"); }, "the outbox claimed");
        disturbance.Disturb();
        const auto otherDatabase = SecondPractice();
        const auto second = StartOutboxServiceOn(otherDatabase->Location(), "journal-b" + suffix);
        WaitFor([&] { return Journal("journal-b" + suffix).find("service: active") != std::string::npos; },
                "the second service");
        std::vector<std::string> names;
        for (int bill = 1; bill <= 6; ++bill) {
            names.push_back("R" + suffix + "-" + std::to_string(bill) + ".xml");
            Drop(names.back(), "R" + suffix + "-" + std::to_string(bill));
        }
        WaitFor(
            [&] {
                return std::all_of(names.begin(), names.end(),
                                   [&](const std::string& name) { return InFolder("sent", name); });
            },
            "every invoice sent");
        ExpectEachUploadedOnce();
        const host::test::TCommandRun firstStatus = Host({"status"});
        const host::test::TCommandRun secondStatus =
            host::test::RunCommand(HostCommandOn(otherDatabase->Location(), {"status"}));
        const bool firstHolds = firstStatus.ExitCode == Ok;
        const host::test::TCommandRun& refused = firstHolds ? secondStatus : firstStatus;
        EXPECT_EQ((firstHolds ? secondStatus : firstStatus).ExitCode, Critical) << refused.Out;
        EXPECT_EQ((firstHolds ? firstStatus : secondStatus).ExitCode, Ok);
        EXPECT_THAT(refused.Out, HasSubstr("claimed by another service"));
        EXPECT_THAT(Host({"log", "--level", "error"}).Out, HasSubstr("outbox: claim lost"));
    }
}

// A corrected invoice exported again under the same name while the first version waits for a retry (the Box
// cannot be reached): the first version is withdrawn and only the correction goes out. Copies of it that
// differ only in form (a newline at the end, CRLF line ends, a comment) are refused like copies of its bytes.
TEST_P(OperationsFaults, AReExportedInvoiceReplacesTheWaitingOneAndCopiesInAnotherFormAreRefused) {
    StartBox();
    const std::string box = FBox->BaseUrl();
    ASSERT_EQ(Host({"settings", "set", "BaseURL", "https://127.0.0.1:1/md/"}).ExitCode, 0);
    fs::create_directories(Outbox());
    const auto service = StartOutboxService("journal");
    Drop("RP-900.xml", "RP-900");
    WaitFor([&] { return Journal("journal").find("error send: ") != std::string::npos; }, "a failed try");
    const std::string corrected = InvoiceText("RP-900-corrected");
    Replace("RP-900.xml", corrected);
    WaitFor([&] { return Host({"log"}).Out.find("item 1 withdrawn") != std::string::npos; },
            "the withdrawal");
    ASSERT_EQ(Host({"settings", "set", "BaseURL", box}).ExitCode, 0);
    WaitFor([&] { return InFolder("sent", "RP-900.xml"); }, "the correction sent");
    EXPECT_EQ(boxsim::test::ReadFile((Outbox() / "sent" / "RP-900.xml").string()), corrected);

    std::string crlf = corrected;
    for (auto at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.replace(at, 1, "\r\n");
    }
    std::string commented = corrected;
    commented.insert(commented.find("<invoice:processing>"), "<!-- exported again -->");
    const std::map<std::string, std::string> copies{
        {"RP-900 (2).xml", corrected + "\n"}, {"RP-900 (3).xml", crlf}, {"RP-900 (4).xml", commented}};
    for (const auto& [name, text] : copies) {
        Replace(name, text);
    }
    for (const auto& [name, text] : copies) {
        WaitFor([&] { return InFolder("failed", name + ".reason.txt"); }, "the copy " + name + " refused");
        EXPECT_THAT(Reason(name), HasSubstr("was already sent as item 2"));
    }
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"RP-900-corrected", 1}}));
    const host::test::TCommandRun status = Host({"status"});
    EXPECT_EQ(status.ExitCode, Warning) << status.Out;
    EXPECT_THAT(status.Out, HasSubstr("3 outbox files were refused"));
    ExpectStillRetrieving(*service, "journal");
}

// A file replaced under its name after its invoice went out, while the file could not be moved to sent/ yet:
// the change is held in failed/ for a person, never sent unasked and never moved as if it had been sent.
TEST_P(OperationsFaults, AFileReplacedAfterItsInvoiceWentOutIsHeldForAPerson) {
    StartBox();
    fs::create_directories(Outbox());
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return fs::exists(Outbox() / "sent"); }, "the outbox prepared");
    fs::permissions(Outbox() / "sent", fs::perms::owner_read | fs::perms::owner_exec);
    Drop("RP-901.xml", "RP-901");
    WaitFor([&] { return UploadsByDocument().contains("RP-901"); }, "the invoice sent");
    WaitFor([&] { return StatusExit() == Critical; }, "its file cannot be moved");
    const std::string corrected = InvoiceText("RP-901-corrected");
    Replace("RP-901.xml", corrected);
    WaitFor([&] { return InFolder("failed", "RP-901.xml.reason.txt"); }, "the change held");
    EXPECT_THAT(Reason("RP-901.xml"), HasSubstr("A changed invoice under the name of one already sent"));
    EXPECT_EQ(boxsim::test::ReadFile((Outbox() / "failed" / "RP-901.xml").string()), corrected);

    fs::permissions(Outbox() / "sent", fs::perms::owner_all);
    WaitFor([&] { return StatusExit() == Warning; }, "status: the held file needs a person");
    EXPECT_FALSE(InFolder("sent", "RP-901.xml"));
    ExpectStillRetrieving(*service, "journal");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"RP-901", 1}}));
}

// Another process holding the database's write lock longer than the service waits for it (a long command, an
// sqlite3 session; on PostgreSQL a table lock): a file met meanwhile is not dropped but taken once the lock
// ends, and sent once.
TEST_P(OperationsFaults, AFileMetWhileTheDatabaseIsLockedIsTakenWhenItIsFree) {
    StartBox();
    fs::create_directories(Outbox());
    const auto service = StartOutboxService("journal");
    const std::string location = host::test::ShellQuote(FDatabase->Location());
    const bool sqlite = GetParam() == host::db::TDbBackend::SQLite;
    // Longer than the ten seconds SQLite waits for a lock.
    const std::string marker = host::test::ShellQuote(FScratch.File("locked"));
    const std::string lockScript =
        sqlite ? "(echo '.timeout 5000'; echo 'BEGIN IMMEDIATE;'; echo '.shell touch " + marker +
                     "'; sleep 13; echo 'COMMIT;') | sqlite3 " + location
               : "(echo 'BEGIN; LOCK TABLE host_invoice_contents, host_service_state IN ACCESS EXCLUSIVE "
                 "MODE;'; "
                 "echo '\\! touch " +
                     marker + "'; sleep 13; echo 'COMMIT;') | psql --quiet " + location;
    TChild holder("exec sh -c " + host::test::ShellQuote(lockScript) + " >/dev/null 2>&1");
    WaitFor([&] { return fs::exists(FScratch.File("locked")); }, "the lock taken");
    Drop("R-LOCKED.xml", "R-LOCKED");
    EXPECT_EQ(holder.Wait(), 0);
    WaitFor([&] { return InFolder("sent", "R-LOCKED.xml"); }, "the invoice taken and sent after the lock");
    EXPECT_THAT(Host({"log", "--level", "warning"}).Out, Not(HasSubstr("could not be taken")));
    WaitFor([&] { return StatusExit() == Ok; }, "status OK");
    ExpectStillRetrieving(*service, "journal");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-LOCKED", 1}}));
}

// The wall clock set back an hour under a running service (an NTP step, a virtual machine restored), by
// libfaketime: the service neither sleeps for the hour nor stops beating; a file whose time now lies in the
// future is taken after it rested by the monotonic clock. Stopped, with the clock set back once more, its
// heartbeat lies in the future, which `status` counts as no sign of life.
TEST_P(OperationsFaults, AWallClockSetBackStallsNothing) {
    StartBox();
    fs::create_directories(Outbox());
    const std::string clock = FScratch.File("clock");
    boxsim::test::WriteFile(clock, "+0\n");
    const std::string faketime =
        "env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 FAKETIME_TIMESTAMP_FILE=" +
        host::test::ShellQuote(clock) +
        " FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
    const auto statusOnThatClock = [&] { return host::test::RunCommand(faketime + HostCommand({"status"})); };
    const auto service =
        std::make_unique<TChild>("exec " + faketime +
                                     HostCommand({"run", "--interval-ms", "300", "--queue-check-ms", "100",
                                                  "--outbox", Outbox().string()}) +
                                     " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal")),
                                 SIGKILL);
    WaitFor([&] { return Journal("journal").find("service: active") != std::string::npos; }, "the service");

    boxsim::test::WriteFile(clock, "-1h\n");
    WaitFor([&] { return Journal("journal").find("the wall clock was set back") != std::string::npos; },
            "the step noticed");
    Drop("R-CLOCK.xml", "R-CLOCK");
    WaitFor([&] { return InFolder("sent", "R-CLOCK.xml"); }, "the invoice sent after the step");
    WaitFor([&] { return statusOnThatClock().ExitCode == Ok; }, "status OK on the clock set back");
    ExpectStillRetrieving(*service, "journal");

    service->Signal(SIGSTOP);
    boxsim::test::WriteFile(clock, "-2h\n");
    const host::test::TCommandRun stopped = statusOnThatClock();
    EXPECT_EQ(stopped.ExitCode, Critical) << stopped.Out;
    EXPECT_THAT(stopped.Out, HasSubstr("lies in the future"));
    service->Signal(SIGCONT);
    WaitFor([&] { return statusOnThatClock().ExitCode == Ok; }, "status OK once the service goes on");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-CLOCK", 1}}));
}

// A burst of invoices: each goes out once, and while the queue drains the files move to sent/ as their items
// go, retrievals keep happening, and `status` never calls the working service hanging nor an upload under way
// in doubt.
TEST_P(OperationsFaults, ABurstStaysVisibleAndFair) {
    StartBox();
    fs::create_directories(Outbox());
    constexpr int Invoices = 60;
    for (int bill = 1; bill <= Invoices; ++bill) {
        Drop("burst-" + std::to_string(bill) + ".xml", "R-BURST-" + std::to_string(bill));
    }
    const auto service = StartOutboxService("journal");
    bool movedWhileDraining = false;
    std::size_t retrievalsAtFirstUpload = 0;
    std::size_t retrievalsWhileDraining = 0;
    std::vector<std::string> statusesSeen;
    WaitFor(
        [&] {
            const std::size_t uploaded = UploadsByDocument().size();
            const std::size_t retrievals = Count(Journal("journal"), "retrieve: ");
            if (uploaded == 0) {
                retrievalsAtFirstUpload = retrievals;
            } else if (uploaded < Invoices) {
                retrievalsWhileDraining = retrievals - retrievalsAtFirstUpload;
                movedWhileDraining = movedWhileDraining || !fs::is_empty(Outbox() / "sent");
                const host::test::TCommandRun status = Host({"status"});
                statusesSeen.push_back(std::to_string(status.ExitCode) + " " + status.Out);
            }
            return uploaded == Invoices;
        },
        "every invoice sent");
    EXPECT_TRUE(movedWhileDraining) << "no file reached sent/ before the queue drained";
    EXPECT_GT(retrievalsWhileDraining, 0u) << "no retrieval while the queue drained";
    EXPECT_FALSE(statusesSeen.empty());
    for (const std::string& status : statusesSeen) {
        EXPECT_THAT(status, Not(HasSubstr("in doubt"))) << status;
        EXPECT_THAT(status, Not(testing::StartsWith("2 "))) << status;
    }
    ExpectEachUploadedOnce();
    ExpectStillRetrieving(*service, "journal");
}

INSTANTIATE_TEST_SUITE_P(Backends, OperationsFaults,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

// The service on a PostgreSQL server of the test's own, which the test restarts.
class ServerRestart : public OperationsFaults {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(host::db::TDbBackend::PostgreSQL);
        FCluster = std::make_unique<host::test::TTestCluster>();
        FDatabase = std::make_unique<host::test::TTestHostDatabase>(*FCluster);
        SetUpPractice();
    }
    void TearDown() override {
        FDatabase.reset();
        FCluster.reset();
    }

    std::unique_ptr<host::test::TTestCluster> FCluster;
};

// The database server restarted under an active service and its standby: neither ends, one of them works on,
// and an invoice queued afterwards goes out once.
TEST_P(ServerRestart, AServerRestartEndsNeitherTheActiveServiceNorItsStandby) {
    StartBox();
    const auto active = StartService("journal-1", {});
    WaitFor([&] { return Journal("journal-1").find("service: active") != std::string::npos; }, "one active");
    const auto standby = StartService("journal-2", {});
    WaitFor([&] { return Journal("journal-2").find("waits as a standby") != std::string::npos; },
            "a standby");
    // Queued by a command, an item is known to the Box by its file's name.
    ASSERT_EQ(Host({"send", "--queue", Invoice("before.xml", AcceptingInsurer)}).ExitCode, 0);
    WaitFor([&] { return UploadsByDocument().contains("before"); }, "the first invoice sent");

    FCluster->Restart();
    const auto activations = [&] {
        return Count(Journal("journal-1"), "service: active") +
               Count(Journal("journal-2"), "service: active");
    };
    WaitFor([&] { return activations() >= 2; }, "a service active again after the restart");
    EXPECT_THAT(Journal("journal-1") + Journal("journal-2"), HasSubstr("cannot be reached"));
    // Each fault is tried again after a growing pause; a service that did not wait retried thousands of times
    // a second while the server was away.
    EXPECT_LT(Count(Journal("journal-1") + Journal("journal-2"), "tried again in"), 40);
    EXPECT_EQ(kill(active->Pid(), 0), 0) << "the active service ended";
    EXPECT_EQ(kill(standby->Pid(), 0), 0) << "the standby ended";

    ASSERT_EQ(Host({"send", "--queue", Invoice("after.xml", AcceptingInsurer, "R-AFTER")}).ExitCode, 0);
    WaitFor([&] { return UploadsByDocument().contains("after"); }, "the invoice queued after the restart");
    WaitFor([&] { return StatusExit() == Ok; }, "status OK");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"before", 1}, {"after", 1}}));
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, ServerRestart, testing::Values(host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

// What only an SQLite database file meets: backups of it, other paths to it, a full disk under it.
class SqliteDatabaseFile : public OperationsFaults {};

// A backup taken while the service sends and retrieves: the copy is private, and opens as a host database
// that holds every item stored before the backup began.

TEST_P(SqliteDatabaseFile, ABackupTakenWhileTheServiceWorksHoldsEveryItemStoredBefore) {
    StartBox();
    fs::create_directories(Outbox());
    for (int bill = 1; bill <= 6; ++bill) {
        Drop("invoice-" + std::to_string(bill) + ".xml", "R-" + std::to_string(bill));
    }
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return Items().size() >= 3; }, "items stored");
    std::set<std::int64_t> before;
    for (const boost::json::value& item : Items()) {
        before.insert(item.at("id").as_int64());
    }
    const std::string copy = FScratch.File("backup/host-copy.db");
    fs::create_directories(FScratch.Path() / "backup");
    const host::test::TCommandRun backup = Host({"backup", copy});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err;
    EXPECT_THAT(backup.Out, HasSubstr("integrity checked"));
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const host::test::TCommandRun listed =
        host::test::RunCommand(host::test::ShellQuote(MEDIDATA_HOST_PROGRAM) + " --db " +
                               host::test::ShellQuote(copy) + " items list --json");
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    std::set<std::int64_t> inCopy;
    const boost::json::value copied = boost::json::parse(listed.Out);
    for (const boost::json::value& item : copied.as_array()) {
        inCopy.insert(item.at("id").as_int64());
    }
    EXPECT_TRUE(std::includes(inCopy.begin(), inCopy.end(), before.begin(), before.end()));
    ExpectStillRetrieving(*service, "journal");
}

// A backup onto the live database, by any path to it, or onto its -wal or -shm file, or into a folder, is
// refused before anything is written: the database, its service and everything stored stay as they were, and
// no copy (which would hold the practice's passwords) is left anywhere.
TEST_P(SqliteDatabaseFile, ABackupOntoTheDatabaseOrAFolderIsRefusedAndLeavesNothing) {
    StartBox();
    fs::create_directories(Outbox());
    Drop("R-BEFORE.xml", "R-BEFORE");
    const auto service = StartOutboxService("journal");
    WaitFor([&] { return InFolder("sent", "R-BEFORE.xml"); }, "the first invoice sent");
    const fs::path database = FDatabase->Location();
    const fs::path folder = database.parent_path();
    fs::create_symlink(database, FScratch.Path() / "link.db");
    const auto filesOf = [](const fs::path& where) {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(where)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> before = filesOf(folder);
    const auto itemIds = [&] {
        std::set<std::int64_t> ids;
        for (const boost::json::value& item : Items()) {
            ids.insert(item.at("id").as_int64());
        }
        return ids;
    };
    const std::set<std::int64_t> stored = itemIds();
    const struct {
        const char* Name;
        std::string Target;
        const char* Why;
    } cases[] = {
        {"the database", database.string(), "it is the host database itself"},
        {"the database as ./name", "./" + database.filename().string(), "it is the host database itself"},
        {"a link to the database", (FScratch.Path() / "link.db").string(), "it is the host database itself"},
        {"its -wal file", database.string() + "-wal", "-wal file"},
        {"its -shm file", database.string() + "-shm", "-shm file"},
        {"its folder", folder.string(), "it is a folder"},
        {"its folder with a slash", folder.string() + "/", "it is a folder"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        const host::test::TCommandRun backup = host::test::RunCommand(
            "cd " + host::test::ShellQuote(folder.string()) + " && " + HostCommand({"backup", row.Target}));
        EXPECT_NE(backup.ExitCode, 0) << backup.Out;
        EXPECT_THAT(backup.Err, HasSubstr(row.Why));
        EXPECT_THAT(backup.Err, HasSubstr("Nothing was written"));
        EXPECT_EQ(filesOf(folder), before);
    }
    Drop("R-AFTER.xml", "R-AFTER");
    WaitFor([&] { return InFolder("sent", "R-AFTER.xml"); }, "an invoice sent after the refused backups");
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    const auto restarted = StartOutboxService("journal-2");
    ExpectStillRetrieving(*restarted, "journal-2");
    const std::set<std::int64_t> storedAfterRestart = itemIds();
    EXPECT_TRUE(
        std::includes(storedAfterRestart.begin(), storedAfterRestart.end(), stored.begin(), stored.end()))
        << "an item stored before the backups was lost";
    EXPECT_GT(storedAfterRestart.size(), stored.size()) << "the invoice sent after the backups was lost";
    ExpectEachUploadedOnce();
}

// Two services on one SQLite file reached by two paths: through a symbolic link one is active and the other
// waits as its standby, and every queued invoice goes out once, with no upload left in doubt by the two
// crossing. A second name of the file (a hard link) would give it a second write-ahead log, which corrupts
// it: the service on that name is refused with why, and nothing goes out twice.
TEST_P(SqliteDatabaseFile, TwoPathsToOneDatabaseMakeOneActiveService) {
    StartBox();
    const fs::path database = FDatabase->Location();
    fs::create_directories(FScratch.Path() / "elsewhere");
    const fs::path link = FScratch.Path() / "elsewhere" / "practice.db";
    fs::create_symlink(database, link);
    const auto first = StartService("journal-a", {});
    WaitFor([&] { return Journal("journal-a").find("service: active") != std::string::npos; },
            "the first service active");
    TChild second(
        "exec " + HostCommandOn(link.string(), {"run", "--interval-ms", "300", "--queue-check-ms", "100"}) +
            " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal-b")),
        SIGKILL);
    WaitFor([&] { return Journal("journal-b").find("waits as a standby") != std::string::npos; },
            "the second service a standby");
    for (int bill = 1; bill <= 10; ++bill) {
        const std::string request = "R-PATH-" + std::to_string(bill);
        ASSERT_EQ(Host({"send", "--queue", Invoice(request + ".xml", AcceptingInsurer, request)}).ExitCode,
                  0);
    }
    WaitFor([&] { return Host({"status"}).Out.find("queue: 0 items") != std::string::npos; },
            "the queue sent");
    const host::test::TCommandRun status = host::test::RunCommand(HostCommandOn(link.string(), {"status"}));
    EXPECT_EQ(status.ExitCode, Ok) << status.Out;
    EXPECT_THAT(Host({"log"}).Out, Not(HasSubstr("in doubt")));
    EXPECT_EQ(Journal("journal-b").find("service: active"), std::string::npos);

    const fs::path hardLink = FScratch.Path() / "elsewhere" / "second-name.db";
    fs::create_hard_link(database, hardLink);
    const host::test::TCommandRun refused = host::test::RunCommand(
        HostCommandOn(hardLink.string(), {"run", "--interval-ms", "300", "--queue-check-ms", "100"}));
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_THAT(refused.Err, HasSubstr("the file has 2 names (hard links)"));
    EXPECT_EQ(UploadsByDocument().size(), 10u);
    ExpectEachUploadedOnce();
}

// The database's disk full, already when the service starts and again while it runs (on a small file system
// of the test's own): the service does not end, waits it out with growing pauses, and once there is room
// again takes the files that came meanwhile and sends each once.
TEST_P(SqliteDatabaseFile, AFullDiskIsWaitedOutAndNothingIsDropped) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a small file system of the test's own needs root to mount";
    }
    const fs::path disk = FScratch.Path() / "disk";
    fs::create_directories(disk);
    if (host::test::RunCommand("mount -t tmpfs -o size=2m tmpfs " + host::test::ShellQuote(disk.string()))
            .ExitCode != 0) {
        GTEST_SKIP() << "cannot mount a file system here";
    }
    struct TUnmount {
        std::string Disk;
        ~TUnmount() { host::test::RunCommand("umount -l " + host::test::ShellQuote(Disk)); }
    } unmount{disk.string()};
    StartBox();
    const std::string location = (disk / "host.db").string();
    fs::copy_file(FDatabase->Location(), location);
    const auto run = [&](const std::vector<std::string>& arguments) {
        return host::test::RunCommand(HostCommandOn(location, arguments));
    };
    const std::string filler = host::test::ShellQuote((disk / "filler").string());
    const auto fill = [&] { host::test::RunCommand("head -c 8M /dev/zero > " + filler + " 2>/dev/null"); };
    const auto free = [&] { fs::remove(disk / "filler"); };
    fs::create_directories(Outbox());

    fill();
    TChild service("exec " +
                       HostCommandOn(location, {"run", "--interval-ms", "300", "--queue-check-ms", "100",
                                                "--outbox", Outbox().string()}) +
                       " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal")),
                   SIGKILL);
    WaitFor([&] { return Journal("journal").find("tried again in") != std::string::npos; },
            "the full disk met");
    EXPECT_EQ(kill(service.Pid(), 0), 0) << "the service ended on a full disk";
    Drop("R-FULL-1.xml", "R-FULL-1");
    free();
    WaitFor([&] { return InFolder("sent", "R-FULL-1.xml"); }, "the invoice sent once there is room");

    // While it runs, a small write may still fit into the room its write-ahead log already has: the file is
    // then taken at once, else when there is room again; either way it is not dropped.
    const std::size_t faults = Count(Journal("journal"), "tried again in");
    fill();
    Drop("R-FULL-2.xml", "R-FULL-2");
    WaitFor(
        [&] {
            return Count(Journal("journal"), "tried again in") > faults ||
                   Journal("journal").find("R-FULL-2.xml queued") != std::string::npos;
        },
        "the file met on the full disk");
    free();
    // Well within the outbox's safety look: a file the watch told of while the disk was full is not left
    // waiting for it.
    WaitFor([&] { return InFolder("sent", "R-FULL-2.xml"); }, "the second invoice sent once there is room",
            std::chrono::seconds(25));
    EXPECT_EQ(kill(service.Pid(), 0), 0) << "the service ended";
    EXPECT_EQ(run({"status"}).ExitCode, Ok) << run({"status"}).Out;
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"R-FULL-1", 1}, {"R-FULL-2", 1}}));
}

INSTANTIATE_TEST_SUITE_P(SQLite, SqliteDatabaseFile, testing::Values(host::db::TDbBackend::SQLite),
                         host::test::BackendName);

// `status` and the commands that only read never make a database where none is: a mistyped location is an
// error (UNKNOWN for `status`), and nothing is left behind.
TEST(OperationsFaultsWithoutDatabase, AMistypedLocationIsUnknownAndCreatesNothing) {
    host::test::TTempDir folder;
    const std::string missing = folder.File("mistyped/host.db");
    const auto run = [&](const std::vector<std::string>& arguments) {
        return host::test::RunCommand(HostCommandOn(missing, arguments));
    };
    const host::test::TCommandRun status = run({"status"});
    EXPECT_EQ(status.ExitCode, Unknown);
    EXPECT_THAT(status.Out, testing::StartsWith("UNKNOWN: the host database cannot be read: "));
    EXPECT_THAT(status.Out, HasSubstr("does not exist"));
    // Only `init` makes a database: a setting stored into a new one by a mistyped location would be one the
    // service never reads.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"log"},
             {"items", "list"},
             {"items", "show", "1"},
             {"settings", "set", "Mode", "1"},
             {"settings", "get", "Mode"},
             {"bills", "list"},
             {"addresses", "list"},
             {"run", "--interval-ms", "100"},
         }) {
        SCOPED_TRACE(command[0] + " " + command[1 % command.size()]);
        const host::test::TCommandRun read = run(command);
        EXPECT_EQ(read.ExitCode, 1);
        EXPECT_THAT(read.Err, HasSubstr("does not exist"));
    }
    EXPECT_FALSE(fs::exists(folder.File("mistyped")));
}

} // namespace
} // namespace hostapp::test
