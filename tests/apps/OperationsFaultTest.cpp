// The service under the faults of a practice's own machine, each set up for real: copies and odd files in the
// outbox, a second service on another database, a slow writer, folders removed or made read-only, a database
// server restarted under an active service and its standby, a service that stopped. Whatever happened,
// nothing is uploaded twice, the service is still running and retrieving afterwards, `status` answers with
// the exit code a monitoring plugin expects, and what went wrong is a warning or an error in the event log.
#include "ServiceFixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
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

    const host::test::TTestHostDatabase otherDatabase(GetParam());
    const auto onOther = [&](const std::vector<std::string>& arguments) {
        return HostCommandOn(otherDatabase.Location(), arguments);
    };
    ASSERT_EQ(host::test::RunCommand(onOther({"init"})).ExitCode, 0);
    for (auto command : BoxAccountCommands(*FPki)) {
        ASSERT_EQ(host::test::RunCommand(onOther(command)).ExitCode, 0) << command[2];
    }
    ASSERT_EQ(host::test::RunCommand(onOther({"settings", "set", "BaseURL", FBox->BaseUrl()})).ExitCode, 0);
    TChild second("exec " +
                      onOther({"run", "--interval-ms", "300", "--queue-check-ms", "100", "--outbox",
                               Outbox().string()}) +
                      " >/dev/null 2>" + host::test::ShellQuote(FScratch.File("journal-2")),
                  SIGKILL);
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
    EXPECT_EQ(kill(second.Pid(), 0), 0) << "the refused service ended";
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
    EXPECT_EQ(kill(active->Pid(), 0), 0) << "the active service ended";
    EXPECT_EQ(kill(standby->Pid(), 0), 0) << "the standby ended";

    ASSERT_EQ(Host({"send", "--queue", Invoice("after.xml", AcceptingInsurer, "R-AFTER")}).ExitCode, 0);
    WaitFor([&] { return UploadsByDocument().contains("after"); }, "the invoice queued after the restart");
    WaitFor([&] { return StatusExit() == Ok; }, "status OK");
    EXPECT_EQ(UploadsByDocument(), (std::map<std::string, std::int64_t>{{"before", 1}, {"after", 1}}));
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, ServerRestart, testing::Values(host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

// A backup taken while the service sends and retrieves: the copy is private, and opens as a host database
// that holds every item stored before the backup began.
class Backup : public OperationsFaults {};

TEST_P(Backup, ABackupTakenWhileTheServiceWorksHoldsEveryItemStoredBefore) {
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

INSTANTIATE_TEST_SUITE_P(SQLite, Backup, testing::Values(host::db::TDbBackend::SQLite),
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
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"log"}, {"items", "list"}, {"items", "show", "1"}}) {
        SCOPED_TRACE(command[0]);
        const host::test::TCommandRun read = run(command);
        EXPECT_EQ(read.ExitCode, 1);
        EXPECT_THAT(read.Err, HasSubstr("does not exist"));
    }
    EXPECT_FALSE(fs::exists(folder.File("mistyped")));
}

} // namespace
} // namespace hostapp::test
