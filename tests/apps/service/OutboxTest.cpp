// The outbox as the service looks at it, one look at a time at moments the test chooses: when a file is
// taken, what is refused and why, and where each file ends up, on a real folder and a real host database.
#include "Outbox.hpp"

#include "HostSession.hpp"
#include "TestSupport.hpp"
#include "boxsim/BoxsimProcess.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hostapp::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr const char* Receiver = "7601000000002";

// A host database, an outbox folder beside it and the host session that looks at it.
class TOutboxPractice {
public:
    explicit TOutboxPractice(host::db::TDbBackend backend) : FDatabase(backend) {
        THostOptions options;
        options.DatabasePath = FDatabase.Location();
        FSession = std::make_unique<THostSession>(options, FConsole);
        fs::create_directory(Folder());
    }

    fs::path Folder() const { return FScratch.Path() / "outbox"; }
    fs::path Scratch() const { return FScratch.Path(); }
    THostSession& Session() { return *FSession; }

    // An invoice request for the receiver; its request id makes its bytes its own.
    static std::string Invoice(const std::string& requestId) {
        std::string text = boxsim::test::InvoiceFixture(Receiver);
        return text.replace(text.find("R-2024-0815"), 11, requestId);
    }

    fs::path Drop(const std::string& name, const std::string& text) const {
        const fs::path file = Folder() / name;
        boxsim::test::WriteFile(file.string(), text);
        return file;
    }

    // A look at the outbox this long after now: files written by the test count as changed just now.
    TOutboxScan Look(TOutbox& outbox, std::chrono::microseconds later = 3s) {
        return outbox.Scan(*FSession, {host::Now() + later, host::MonotonicNow() + later});
    }

    std::vector<host::TQueuedItem> Queued() const {
        return host::TSendQueue(FSession->Host().GetDatabase()).All();
    }

    // What the service records when it is done with an item: sent, or why not.
    void Finish(std::int64_t item, const std::string& outcome) {
        if (outcome == host::SentOutcome) {
            host::TItemStore store(FSession->Host().GetDatabase());
            const host::TStoredItem stored = store.Load(item);
            stored.Item->SendState = host::cisDone;
            stored.Item->SendTime = host::Now();
            store.Update(item, *stored.Item);
        }
        host::TSendQueue(FSession->Host().GetDatabase()).Finish(item, outcome);
    }

    std::string Reason(const std::string& name) const {
        return boxsim::test::ReadFile((Folder() / "failed" / name).string() + ".reason.txt");
    }

private:
    host::test::TTempDir FScratch;
    host::test::TTestHostDatabase FDatabase;
    std::ostringstream FConsole;
    std::unique_ptr<THostSession> FSession;
};

std::string Lines(const TOutboxScan& scan) {
    std::string text;
    for (const TLogLine& line : scan.Lines) {
        text += line.Text + "\n";
    }
    return text;
}

class OutboxFolder : public testing::TestWithParam<host::db::TDbBackend> {
protected:
    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(GetParam());
        FPractice = std::make_unique<TOutboxPractice>(GetParam());
    }

    fs::path Folder() const { return FPractice->Folder(); }
    std::string Invoice(const std::string& requestId) const { return TOutboxPractice::Invoice(requestId); }
    fs::path Drop(const std::string& name, const std::string& text) const {
        return FPractice->Drop(name, text);
    }
    TOutboxScan Look(TOutbox& outbox, std::chrono::microseconds later = 3s) {
        return FPractice->Look(outbox, later);
    }
    std::vector<host::TQueuedItem> Queued() const { return FPractice->Queued(); }
    void Finish(std::int64_t item, const std::string& outcome) { FPractice->Finish(item, outcome); }
    std::string Reason(const std::string& name) const { return FPractice->Reason(name); }

    std::unique_ptr<TOutboxPractice> FPractice;
};

// A file still being written must not be taken half: one changed within the resting time waits.
TEST_P(OutboxFolder, AFileJustWrittenIsLeftAloneThenTaken) {
    TOutbox outbox(Folder());
    Drop("a.xml", Invoice("R-1"));
    EXPECT_TRUE(Look(outbox, 0s).Lines.empty());
    EXPECT_TRUE(Look(outbox, TOutbox::RestingTime - 100ms).Lines.empty());
    EXPECT_TRUE(Queued().empty());

    const TOutboxScan taken = Look(outbox, TOutbox::RestingTime + 100ms);
    EXPECT_EQ(Lines(taken), "a.xml queued as item 1 to 7601000000002\n");
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0].SourceFile, (Folder() / "a.xml").string());
    // Waiting for its item, the file stays where it is and is not taken again.
    EXPECT_TRUE(Look(outbox).Lines.empty());
    EXPECT_TRUE(fs::exists(Folder() / "a.xml"));
}

// An invoice is known by its bytes: whatever the file is called, the same bytes go to the Box once; other
// bytes under a name used before are another invoice.
TEST_P(OutboxFolder, TheSameBytesAreTakenOnceWhateverTheFileIsCalled) {
    const struct {
        const char* Name;
        bool FirstSent;
        std::string SecondName;
        bool SameBytes;
        std::string Refusal; // empty: taken as a new item
    } cases[] = {
        {"same name and content, after it was sent", true, "4711.xml", true, "was already sent as item 1"},
        {"same name, other content", true, "4711.xml", false, ""},
        {"other name, same content, after it was sent", true, "4711 (copy).xml", true,
         "was already sent as item 1"},
        {"other name, same content, while it waits", false, "4711 (copy).xml", true,
         "is already queued as item 1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TOutboxPractice practice(GetParam());
        TOutbox outbox(practice.Folder());
        practice.Drop("4711.xml", Invoice("R-4711"));
        ASSERT_THAT(Lines(practice.Look(outbox)), HasSubstr("queued as item 1"));
        if (row.FirstSent) {
            practice.Finish(1, host::SentOutcome);
            practice.Look(outbox);
            ASSERT_TRUE(fs::exists(practice.Folder() / "sent" / "4711.xml"));
        }
        practice.Drop(row.SecondName, Invoice(row.SameBytes ? "R-4711" : "R-4711-corrected"));
        const std::string second = Lines(practice.Look(outbox));
        if (row.Refusal.empty()) {
            EXPECT_THAT(second, HasSubstr(row.SecondName + " queued as item 2"));
        } else {
            EXPECT_THAT(practice.Reason(row.SecondName), HasSubstr(row.Refusal));
            EXPECT_THAT(second, HasSubstr(row.SecondName + " moved to failed/"));
            EXPECT_FALSE(fs::exists(practice.Folder() / row.SecondName));
        }
        const std::size_t stillQueued = (row.FirstSent ? 0u : 1u) + (row.Refusal.empty() ? 1u : 0u);
        EXPECT_EQ(practice.Queued().size(), stillQueued);
    }
}

// An editor or a second export may change the form of the same invoice without changing a word of it: a copy
// that differs only in line ends, comments, indenting or the order of attributes is the same invoice, refused
// like a copy of its bytes; a copy with a word changed is another invoice.
TEST_P(OutboxFolder, AnInvoiceIsKnownByItsCanonicalXmlToo) {
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    const std::string original = Invoice("RP-900");
    const std::string transport = "from=\"7601000000101\" to=\"" + std::string(Receiver) + "\"";
    const struct {
        const char* Name;
        std::string Copy;
        bool SameInvoice;
    } cases[] = {
        {"a newline added at the end", original + "\n", true},
        {"CRLF line ends", replaced(original, "\n", "\r\n"), true},
        {"a comment",
         replaced(original, "<invoice:processing>", "<!-- exported again --><invoice:processing>"), true},
        {"other indenting", replaced(original, "\n  ", "\n\t\t"), true},
        {"attributes in another order",
         replaced(original, transport, "to=\"" + std::string(Receiver) + "\" from=\"7601000000101\""), true},
        {"another amount", replaced(original, "amount=\"245.60\"", "amount=\"245.65\""), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        ASSERT_NE(row.Copy, original);
        TOutboxPractice practice(GetParam());
        TOutbox outbox(practice.Folder());
        practice.Drop("RP-900.xml", original);
        ASSERT_THAT(Lines(practice.Look(outbox)), HasSubstr("queued as item 1"));
        practice.Drop("RP-900 (export 2).xml", row.Copy);
        const std::string second = Lines(practice.Look(outbox));
        if (row.SameInvoice) {
            EXPECT_THAT(
                practice.Reason("RP-900 (export 2).xml"),
                HasSubstr("The same invoice (the same XML; only line ends, comments, indenting or the "
                          "order of attributes differ) is already queued as item 1"));
            EXPECT_EQ(practice.Queued().size(), 1u);
        } else {
            EXPECT_THAT(second, HasSubstr("RP-900 (export 2).xml queued as item 2"));
            EXPECT_EQ(practice.Queued().size(), 2u);
        }
    }
}

// A corrected invoice exported again under the same name while the first version still waits: the first
// version is withdrawn (its history says so) and the correction goes in its place. The same bytes written
// again, or the file touched, change nothing.
TEST_P(OutboxFolder, AFileReplacedWhileItsItemWaitsWithdrawsThatItem) {
    const std::string first = Invoice("RP-900");
    const struct {
        const char* Name;
        std::string Replacement;
        bool Withdrawn;
    } cases[] = {
        {"a corrected invoice", Invoice("RP-900-corrected"), true},
        {"the same bytes written again", first, false},
        {"the same invoice re-saved with other line ends", first + "\n", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TOutboxPractice practice(GetParam());
        TOutbox outbox(practice.Folder());
        practice.Drop("RP-900.xml", first);
        ASSERT_THAT(Lines(practice.Look(outbox)), HasSubstr("queued as item 1"));
        // Written anew and renamed over the old file, as export programs do: another file under that name.
        const fs::path fresh = practice.Drop(".RP-900.xml.part", row.Replacement);
        fs::rename(fresh, practice.Folder() / "RP-900.xml");
        const std::string lines = Lines(practice.Look(outbox));

        const std::int64_t sending = row.Withdrawn ? 2 : 1;
        ASSERT_EQ(practice.Queued().size(), 1u) << lines;
        EXPECT_EQ(practice.Queued()[0].ItemId, sending);
        if (row.Withdrawn) {
            EXPECT_THAT(lines, HasSubstr("item 1 withdrawn before it was sent"));
            EXPECT_THAT(lines, HasSubstr("RP-900.xml queued as item 2"));
            host::TItemStore store(practice.Session().Host().GetDatabase());
            EXPECT_EQ(store.Load(1).Item->SendState, host::cisFailed);
            EXPECT_TRUE(store.OutgoingIdsNeedingAction().empty()) << "a withdrawn item needs no person";
        } else {
            EXPECT_EQ(lines, "");
        }
        practice.Finish(sending, host::SentOutcome);
        practice.Look(outbox);
        EXPECT_EQ(boxsim::test::ReadFile((practice.Folder() / "sent" / "RP-900.xml").string()),
                  row.Replacement);
    }
}

// A file replaced under its name after its first version went out: the change is held for a person, with
// why, and not sent; the first version's outcome does not move the changed file as if it had been sent.
TEST_P(OutboxFolder, AFileReplacedAfterItsItemWentOutIsHeldForAPerson) {
    Drop("RP-901.xml", Invoice("RP-901"));
    TOutbox outbox(Folder());
    ASSERT_THAT(Lines(Look(outbox)), HasSubstr("queued as item 1"));
    Finish(1, host::SentOutcome);
    const fs::path fresh = Drop(".RP-901.xml.part", Invoice("RP-901-corrected"));
    fs::rename(fresh, Folder() / "RP-901.xml");
    const std::string lines = Lines(Look(outbox));

    EXPECT_THAT(lines, HasSubstr("RP-901.xml moved to failed/"));
    EXPECT_THAT(Reason("RP-901.xml"), HasSubstr("A changed invoice under the name of one already sent"));
    EXPECT_EQ(boxsim::test::ReadFile((Folder() / "failed" / "RP-901.xml").string()),
              Invoice("RP-901-corrected"));
    EXPECT_FALSE(fs::exists(Folder() / "sent" / "RP-901.xml"));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(host::TOutboxRefusals(FPractice->Session().Host().GetDatabase()).Unacknowledged().size(), 1u);
}

// A name as long as the file system allows: the refused file and the reason beside it both land in failed/,
// the reason under a shortened name that names the file in full, and a second file of that name beside the
// first.
TEST_P(OutboxFolder, AReasonIsNeverLostToALongName) {
    const std::string name = std::string(246, 'r') + ".xml";
    TOutbox outbox(Folder());
    for (int copy = 1; copy <= 2; ++copy) {
        SCOPED_TRACE(copy);
        Drop(name, "<note>copy " + std::to_string(copy) + "</note>");
        EXPECT_THAT(Lines(Look(outbox)), HasSubstr("moved to failed/"));
    }
    std::vector<std::string> reasons;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder() / "failed")) {
        if (entry.path().string().ends_with(".reason.txt")) {
            reasons.push_back(boxsim::test::ReadFile(entry.path().string()));
        }
    }
    ASSERT_EQ(reasons.size(), 2u);
    for (const std::string& reason : reasons) {
        EXPECT_THAT(reason, HasSubstr("no invoice request"));
        EXPECT_THAT(reason, HasSubstr("File: rrrr"));
    }
    EXPECT_TRUE(fs::exists(Folder() / "failed" / name));
}

// A claim is only worth what it still guards: the folder moved aside and made anew, the lock file removed,
// replaced or written over, and the look at the outbox takes nothing.
TEST_P(OutboxFolder, AClaimThatNoLongerGuardsTheFolderIsLost) {
    const struct {
        const char* Name;
        std::function<void(const fs::path&)> Disturb;
        const char* Why;
    } cases[] = {
        {"folder replaced",
         [](const fs::path& folder) {
             fs::rename(folder, folder.string() + ".old");
             fs::create_directory(folder);
         },
         "is another folder now"},
        {"folder removed", [](const fs::path& folder) { fs::rename(folder, folder.string() + ".old"); },
         "was removed"},
        {"lock file removed", [](const fs::path& folder) { fs::remove(folder / ".medidata-host.lock"); },
         "was removed"},
        {"lock file replaced",
         [](const fs::path& folder) {
             fs::remove(folder / ".medidata-host.lock");
             boxsim::test::WriteFile((folder / ".medidata-host.lock").string(), "someone else");
         },
         "was replaced by another file"},
        {"lock file written over",
         [](const fs::path& folder) {
             boxsim::test::WriteFile((folder / ".medidata-host.lock").string(), "someone else");
         },
         "was written by someone else"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TOutboxPractice practice(GetParam());
        TOutbox outbox(practice.Folder());
        outbox.Claim("medidata-host pid 1");
        EXPECT_EQ(outbox.WhyClaimLost(), std::nullopt);
        row.Disturb(practice.Folder());
        if (fs::exists(practice.Folder())) {
            practice.Drop("a.xml", Invoice("R-A"));
        }
        EXPECT_THAT(outbox.WhyClaimLost().value_or(""), HasSubstr(row.Why));
        EXPECT_THROW(practice.Look(outbox), EOutboxClaimLost);
        EXPECT_TRUE(practice.Queued().empty());
    }
}

// What the outbox does with every file, by its name: an invoice in any letter case is taken; a file of
// another name is refused with why once it lay unchanged for minutes (until then it may be an invoice being
// written under a passing name); hidden files and the practice's own folders are left alone.
TEST_P(OutboxFolder, EveryFileIsTakenRefusedOrLeftAloneByItsName) {
    TOutbox outbox(Folder());
    Drop("RECHNUNG_4731.XML", Invoice("R-4731"));
    Drop("Rechnung_4732.Xml", Invoice("R-4732"));
    Drop("note.txt", "call the insurer back");
    Drop(".export.tmp", "half");
    fs::create_directory(Folder() / "archive");

    const std::string first = Lines(Look(outbox));
    EXPECT_THAT(first, HasSubstr("RECHNUNG_4731.XML queued as item 1"));
    EXPECT_THAT(first, HasSubstr("Rechnung_4732.Xml queued as item 2"));
    EXPECT_TRUE(fs::exists(Folder() / "note.txt")) << "refused before it could be renamed to an invoice";

    const std::string later = Lines(Look(outbox, TOutbox::IncompleteTime + 1s));
    EXPECT_THAT(later, HasSubstr("note.txt moved to failed/"));
    EXPECT_THAT(Reason("note.txt"),
                HasSubstr("It is no invoice file: the outbox takes files whose name ends in .xml"));
    EXPECT_TRUE(fs::exists(Folder() / ".export.tmp"));
    EXPECT_TRUE(fs::is_directory(Folder() / "archive"));
    EXPECT_EQ(Queued().size(), 2u);
    EXPECT_EQ(host::TOutboxRefusals(FPractice->Session().Host().GetDatabase()).Unacknowledged().size(), 1u);
}

// The file of an item that was not sent (in doubt, given up) waits in failed/ with why: the item needs a
// person and says so itself, so the file is no refused file of its own. Sent after all, it moves on to sent/
// and its stale reason goes.
TEST_P(OutboxFolder, TheFileOfAnItemNotSentWaitsInFailedUntilItIsSentAfterAll) {
    TOutbox outbox(Folder());
    Drop("RP-77.xml", Invoice("RP-77"));
    ASSERT_THAT(Lines(Look(outbox)), HasSubstr("queued as item 1"));
    Finish(1, "Item 1 was not sent. It is in doubt: look in the MediData Box whether it arrived.");
    EXPECT_THAT(Lines(Look(outbox)), HasSubstr("RP-77.xml moved to failed/: Item 1 was not sent."));
    EXPECT_THAT(Reason("RP-77.xml"), HasSubstr("It is in doubt"));
    EXPECT_TRUE(host::TOutboxRefusals(FPractice->Session().Host().GetDatabase()).Unacknowledged().empty());

    host::TSendQueue(FPractice->Session().Host().GetDatabase()).Enqueue(1);
    Finish(1, host::SentOutcome);
    Look(outbox);
    EXPECT_TRUE(fs::exists(Folder() / "sent" / "RP-77.xml"));
    EXPECT_FALSE(fs::exists(Folder() / "failed" / "RP-77.xml"));
    EXPECT_FALSE(fs::exists(Folder() / "failed" / "RP-77.xml.reason.txt")) << "a stale reason stayed";
}

// A file that is no XML yet may still be written: it waits, minutes if need be, and only then is refused.
TEST_P(OutboxFolder, AFileThatIsNoXmlYetWaitsThenIsRefused) {
    TOutbox outbox(Folder());
    Drop("half.xml", Invoice("R-H").substr(0, 300));
    EXPECT_TRUE(Look(outbox, TOutbox::RestingTime + 1s).Lines.empty());
    EXPECT_TRUE(Look(outbox, TOutbox::IncompleteTime - 1s).Lines.empty());
    EXPECT_TRUE(fs::exists(Folder() / "half.xml"));

    const TOutboxScan refused = Look(outbox, TOutbox::IncompleteTime + 1s);
    ASSERT_EQ(refused.Lines.size(), 1u);
    EXPECT_EQ(refused.Lines[0].Kind, host::elkWarning);
    EXPECT_THAT(Reason("half.xml"), HasSubstr("not well-formed XML"));
    EXPECT_TRUE(Queued().empty());
    // A well-formed document that is no invoice cannot become one by waiting.
    Drop("note.xml", "<note>not an invoice</note>");
    EXPECT_THAT(Lines(Look(outbox)), HasSubstr("note.xml moved to failed/"));
    EXPECT_THAT(Reason("note.xml"), HasSubstr("no invoice request"));
}

// Whoever can write the outbox must not make the practice send a file from elsewhere, nor stop the service on
// a pipe that never ends: anything that is no regular file is refused unread, and the rest goes on.
TEST_P(OutboxFolder, WhatIsNoRegularFileIsRefusedUnreadAndHoldsNothingBack) {
    TOutbox outbox(Folder());
    const fs::path elsewhere = FPractice->Scratch() / "elsewhere.xml";
    boxsim::test::WriteFile(elsewhere.string(), Invoice("R-ELSEWHERE"));
    fs::create_symlink(elsewhere, Folder() / "link.xml");
    ASSERT_EQ(mkfifo((Folder() / "pipe.xml").c_str(), 0600), 0);
    fs::create_directory(Folder() / "folder.xml");
    Drop("z.xml", Invoice("R-Z"));

    const std::string lines = Lines(Look(outbox));
    EXPECT_THAT(lines, HasSubstr("z.xml queued as item 1"));
    const struct {
        const char* Name;
        const char* Kind;
    } refused[] = {{"link.xml", "a symbolic link"}, {"pipe.xml", "a named pipe"}, {"folder.xml", "a folder"}};
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.Name);
        EXPECT_THAT(Reason(entry.Name), HasSubstr(std::string("It is ") + entry.Kind));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Folder() / entry.Name)));
    }
    EXPECT_TRUE(fs::is_symlink(Folder() / "failed" / "link.xml"));
    EXPECT_EQ(boxsim::test::ReadFile(elsewhere.string()), Invoice("R-ELSEWHERE"));
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(host::TOutboxRefusals(FPractice->Session().Host().GetDatabase()).Unacknowledged().size(), 3u);
}

// Once its item is done, a file goes to sent/ or, with why it was not sent, to failed/; what the service
// makes there is the practice's alone, whatever the umask.
TEST_P(OutboxFolder, FilesOfFinishedItemsAreMovedOutAndWhatIsMadeThereIsPrivate) {
    const mode_t previous = umask(0);
    TOutbox outbox(Folder());
    Drop("a-sent.xml", Invoice("R-S"));
    Drop("b-given-up.xml", Invoice("R-G"));
    Look(outbox);
    ASSERT_EQ(Queued().size(), 2u);
    Finish(1, host::SentOutcome);
    Finish(2, "Item 2 was not sent. Given up after 10 tries.");
    const TOutboxScan moved = Look(outbox);
    umask(previous);

    EXPECT_TRUE(fs::exists(Folder() / "sent" / "a-sent.xml"));
    EXPECT_EQ(Reason("b-given-up.xml"), "Item 2 was not sent. Given up after 10 tries.\n");
    EXPECT_THAT(Lines(moved), HasSubstr("b-given-up.xml moved to failed/: Item 2 was not sent."));
    for (const char* folder : {"sent", "failed"}) {
        EXPECT_EQ(fs::status(Folder() / folder).permissions(), fs::perms::owner_all) << folder;
    }
    EXPECT_EQ(fs::status(Folder() / "failed" / "b-given-up.xml.reason.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // A second file of the same name that went the same way does not replace the first.
    Drop("a-sent.xml", Invoice("R-S2"));
    Look(outbox);
    Finish(3, host::SentOutcome);
    Look(outbox);
    EXPECT_TRUE(fs::exists(Folder() / "sent" / "a-sent.2.xml"));
    EXPECT_TRUE(boxsim::test::ReadFile((Folder() / "sent" / "a-sent.xml").string()) == Invoice("R-S"))
        << "the first file sent was replaced";
}

// Two services watching one folder would both send every invoice: the second finds it claimed, and by whom.
TEST_P(OutboxFolder, OneServiceClaimsTheFolderAndAnotherIsToldWhoHasIt) {
    TOutbox first(Folder());
    TOutbox second(Folder());
    first.Claim("medidata-host pid 1 on practice-server, database /srv/a.db");
    try {
        second.Claim("medidata-host pid 2");
        ADD_FAILURE() << "a claimed outbox was claimed again";
    } catch (const std::exception& error) {
        EXPECT_THAT(
            error.what(),
            HasSubstr("is claimed by another service (medidata-host pid 1 on practice-server, database "
                      "/srv/a.db)"));
    }
    EXPECT_FALSE(second.IsClaimed());
    first.Release();
    EXPECT_NO_THROW(second.Claim("medidata-host pid 2"));
    EXPECT_TRUE(second.IsClaimed());
}

INSTANTIATE_TEST_SUITE_P(Backends, OutboxFolder,
                         testing::Values(host::db::TDbBackend::SQLite, host::db::TDbBackend::PostgreSQL),
                         host::test::BackendName);

} // namespace
} // namespace hostapp::test
