/*
 * Watches an outbox folder for invoice XML files, queues each complete new invoice as an outgoing
 * item, and moves settled or refused files into sent/ or failed/. Scan first prepares those
 * folders, then MoveOutFinished settles the files the database links to items, collecting those
 * whose item is still undecided in the context's Waiting map. Each candidate file is then passed,
 * in path order, to LookAt, which skips waiting, left-alone or still-resting files and passes the
 * rest to Take or Refuse. FLeftAlone outlives a single scan, so a file that could not be moved, or
 * is still incomplete, is not handled again until it changes or its time runs out.
 */
#include "Outbox.hpp"

#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "OutgoingItem.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/Platform.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"
#include "host/util/Digest.hpp"

#include <algorithm>
#include <system_error>

namespace hostapp {

namespace {

namespace fs = std::filesystem;
using host::platform::TEntryKind;
using host::platform::TFileIdentity;

// Its name starts with ".", so IsCandidateName never offers the claim file as an invoice.
constexpr const char* ClaimFileName = ".medidata-host.lock";
constexpr const char* SentFolder = "sent";
constexpr const char* FailedFolder = "failed";
constexpr const char* ReasonSuffix = ".reason.txt";

// Only names ending exactly in ".xml" count: "a.xml" yes, ".a.xml" and "a.XML" no.
bool IsCandidateName(const fs::path& file) {
    const std::string name = file.filename().string();
    return !name.starts_with(".") && file.extension() == ".xml";
}

// A name in `folder` under which neither the file nor its reason file exists yet: the file's own name, or
// with a number added.
fs::path FreeNameIn(const fs::path& folder, const fs::path& file, int number) {
    // Number 1 keeps the name; 2 turns "invoice.xml" into "invoice.2.xml".
    if (number == 1) {
        return folder / file.filename();
    }
    return folder / (file.stem().string() + "." + std::to_string(number) + file.extension().string());
}

// Moves the entry (whatever it is; a link is moved, not followed) into the folder without replacing anything
// there; returns where it went.
fs::path MoveInto(const fs::path& folder, const fs::path& file) {
    // Tries numbers upward until a rename succeeds; a failed rename (the target exists) moves on
    // to the next number.
    for (int number = 1;; ++number) {
        const fs::path target = FreeNameIn(folder, file, number);
        // A name whose reason file is already there is skipped too, so a leftover reason file
        // never ends up beside a different file.
        if (host::platform::EntryKindOf(target.string() + ReasonSuffix) == TEntryKind::Missing &&
            host::platform::RenameWithoutReplacing(file, target)) {
            return target;
        }
    }
}

std::string ItemText(std::int64_t id) {
    return "item " + std::to_string(id);
}

// How long ago the file was last changed, by the host's clock.
std::chrono::microseconds SinceChanged(host::TDateTime now, const TFileIdentity& identity) {
    // The modification time is cast to microseconds so it can be subtracted from the host clock's
    // time.
    return now - std::chrono::time_point_cast<std::chrono::microseconds>(identity.Modified);
}

// Why the same bytes are not taken again, told by what became of their first item.
std::string AlreadyTakenReason(THostSession& session, const host::TInvoiceContent& earlier) {
    // Cases are checked in order: still queued, no longer stored, sent, and otherwise taken but
    // not gone out.
    const auto database = session.Host().GetDatabase();
    const std::string item = ItemText(earlier.ItemId);
    const std::string source =
        earlier.SourceFile.empty() ? std::string() : " (from " + earlier.SourceFile + ")";
    if (host::TSendQueue(database).Contains(earlier.ItemId)) {
        return "The same invoice (the same bytes) is already queued as " + item + source +
               "; it is not queued twice.";
    }
    host::TItemStore store(database);
    if (!store.DirectionOf(earlier.ItemId)) {
        return "The same invoice (the same bytes) was taken before as " + item + source +
               ", which is no longer stored; it is not queued twice.";
    }
    const host::TStoredItem loaded = store.Load(earlier.ItemId);
    const host::TCommItemData& stored = *loaded.Item;
    // Without a recorded send time, the time the bytes were first recorded is shown instead.
    if (stored.SendState == host::cisDone) {
        return "The same invoice (the same bytes) was already sent as " + item + " on " +
               host::FormatLocalDateTime(stored.SendTime.value_or(earlier.RecordedAt)) + source +
               "; the same invoice is not sent twice.";
    }
    return "The same invoice (the same bytes) was taken before as " + item + " on " +
           host::FormatLocalDateTime(earlier.RecordedAt) + source + " and has not gone out (" +
           StateName(HasAttachmentInDoubt(stored) ? host::cisInDoubt : stored.SendState) +
           "); it is not queued twice. 'medidata-host send --item " + std::to_string(earlier.ItemId) +
           "' sends that item.";
}

} // namespace

// Device, inode, size and modification count joined by colons, e.g. "2049:131:5120:…";
// MoveOutFinished compares these strings as a whole.
std::string IdentityText(const TFileIdentity& identity) {
    return std::to_string(identity.Device) + ":" + std::to_string(identity.Inode) + ":" +
           std::to_string(identity.Size) + ":" + std::to_string(identity.Modified.time_since_epoch().count());
}

struct TOutbox::TScanContext {
    THostSession& Session;
    host::TDateTime Now;
    TOutboxScan Result;
    // The files that wait for their item to be sent, by path.
    std::map<std::string, host::TInvoiceContent> Waiting;

    void Line(std::string text, int kind) { Result.Lines.push_back({std::move(text), kind}); }
    // Only the first problem of a scan is kept; later ones are dropped.
    void Problem(const std::string& problem) {
        if (Result.Problem.empty()) {
            Result.Problem = problem;
        }
    }
};

TOutbox::TOutbox(fs::path folder) : FFolder(std::move(folder)) {}

TOutbox::~TOutbox() = default;

void TOutbox::Claim(const std::string& holder) {
    std::string heldBy;
    // TryAcquire returns null when another holder has the lock and fills heldBy with what that
    // holder wrote.
    FClaim = host::platform::TLockFile::TryAcquire(FFolder / ClaimFileName, holder, heldBy);
    if (!FClaim) {
        throw host::Exception("the outbox " + FFolder.string() + " is claimed by another service (" +
                              (heldBy.empty() ? std::string("it does not say which") : heldBy) +
                              "); this service takes no file from it while that one runs");
    }
}

void TOutbox::Release() {
    // Destroying the lock object gives up the claim; the destructor does the same.
    FClaim.reset();
}

void TOutbox::PrepareFolders() const {
    std::error_code error;
    // The error_code overloads keep a broken path from throwing here; the message picks "is no
    // folder" or "does not exist".
    if (!fs::is_directory(FFolder, error)) {
        throw host::Exception("the outbox " + FFolder.string() +
                              (fs::exists(FFolder, error) ? " is no folder" : " does not exist"));
    }
    for (const char* sub : {SentFolder, FailedFolder}) {
        const fs::path folder = FFolder / sub;
        // An existing sent or failed entry of any kind but a directory stops the scan with an
        // exception instead of being used.
        const TEntryKind kind = host::platform::EntryKindOf(folder);
        if (kind == TEntryKind::Missing) {
            host::platform::CreatePrivateDirectories(folder);
        } else if (kind != TEntryKind::Directory) {
            throw host::Exception("the outbox's " + folder.string() + " is " +
                                  host::platform::DescribeEntryKind(kind) + ", not a folder of its own");
        }
    }
}

TOutboxScan TOutbox::Scan(THostSession& session, host::TDateTime now) {
    // The folders must exist before MoveOutFinished moves files into them.
    PrepareFolders();
    TScanContext context{session, now, {}, {}};
    // Runs before the directory is listed so that Waiting is filled before LookAt consults it.
    MoveOutFinished(context);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(FFolder)) {
        if (IsCandidateName(entry.path())) {
            files.push_back(entry.path());
        }
    }
    // Sorting gives every scan the same, path-ordered sequence of files.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        try {
            LookAt(context, file);
        } catch (const std::exception& error) {
            // Whatever went wrong with one file, the others are still looked at.
            const auto identity = host::platform::IdentityOf(file);
            // A file that vanished has no identity and is dropped silently; an unchanged file
            // already left alone is not warned about again.
            if (identity && !IsLeftAlone(file, *identity, context.Now)) {
                context.Line(file.filename().string() + " could not be taken: " + error.what(),
                             host::elkWarning);
                LeaveAlone(file, *identity);
            }
        }
    }
    return context.Result;
}

void TOutbox::MoveOutFinished(TScanContext& context) {
    host::TInvoiceContents contents(context.Session.Host().GetDatabase());
    for (const host::TInvoiceContent& entry : contents.UnsettledOutboxFiles()) {
        const fs::path file = entry.SourceFile;
        const auto identity = host::platform::IdentityOf(file);
        // Gone, or replaced by another file under the same name (which is looked at as a new one).
        if (!identity || (!entry.FileIdentity.empty() && entry.FileIdentity != IdentityText(*identity))) {
            contents.MarkSettled(entry.Sha256);
            continue;
        }
        // No outcome yet means the item is undecided: the file stays where it is and LookAt skips
        // it.
        if (entry.FileOutcome.empty()) {
            context.Waiting.emplace(entry.SourceFile, entry);
            continue;
        }
        try {
            // On the sent branch the entry is settled only after the move, so a failed move leaves
            // it unsettled for the next scan.
            if (entry.FileOutcome == host::SentOutcome) {
                MoveInto(FFolder / SentFolder, file);
                contents.MarkSettled(entry.Sha256);
            } else {
                // Refuse deals with its own move failures, so the entry is settled before it is
                // called.
                contents.MarkSettled(entry.Sha256);
                Refuse(context, file, entry.FileOutcome);
            }
        } catch (const std::exception& error) {
            context.Problem(std::string("files cannot be moved out of it: ") + error.what());
            // Kept in Waiting so LookAt does not read it this scan as a new file (where its bytes
            // would be refused as a duplicate).
            context.Waiting.emplace(entry.SourceFile, entry);
        }
    }
}

void TOutbox::LookAt(TScanContext& context, const fs::path& file) {
    if (context.Waiting.contains(file.string())) {
        return;
    }
    const TEntryKind kind = host::platform::EntryKindOf(file);
    const auto identity = host::platform::IdentityOf(file);
    // No identity means the file went away since it was listed.
    if (!identity || IsLeftAlone(file, *identity, context.Now)) {
        return;
    }
    if (kind != TEntryKind::RegularFile) {
        Refuse(context, file,
               std::string("It is ") + host::platform::DescribeEntryKind(kind) +
                   ", not a regular file. The outbox takes regular files only and never follows a link; "
                   "nothing was read or sent.");
        return;
    }
    // A file changed less than two seconds ago is left for a later scan, unread.
    if (SinceChanged(context.Now, *identity) < RestingTime) {
        return;
    }
    Take(context, file, *identity);
}

void TOutbox::Take(TScanContext& context, const fs::path& file, const TFileIdentity& identity) {
    host::platform::TFileContent content;
    try {
        // Links are refused and the size is capped; any host::Exception from reading becomes a
        // refusal.
        content = host::platform::ReadRegularFile(file, DefaultMaxInvoiceBytes,
                                                  host::platform::TLinks::Refuse, "outbox file");
    } catch (const host::Exception& error) {
        Refuse(context, file, error.Message() + ". It was not sent.");
        return;
    }
    // Changed while it was read: still being written, looked at again later.
    if (host::platform::IdentityOf(file) != content.Identity) {
        return;
    }
    const std::string sha256 = host::Sha256Hex(content.Bytes);
    host::TInvoiceContents contents(context.Session.Host().GetDatabase());
    // Duplicate bytes are refused before any parsing, whatever the file is called.
    if (const auto earlier = contents.Find(sha256)) {
        Refuse(context, file, AlreadyTakenReason(context.Session, *earlier));
        return;
    }
    const std::string text = host::StringOf(content.Bytes);
    const auto header = ReadInvoiceHeader(text);
    if (!header) {
        // Example: modified at 10:00:00 and not yet well-formed XML at 10:01 means left alone
        // until 10:05:00; a scan after that refuses it, and a change in between gives a new
        // identity so it is looked at afresh.
        if (!IsWellFormedXml(text) && SinceChanged(context.Now, identity) < IncompleteTime) {
            LeaveAlone(file, identity,
                       std::chrono::time_point_cast<std::chrono::microseconds>(identity.Modified) +
                           IncompleteTime);
            return;
        }
        // Well-formed XML without a readable header is refused at once, without waiting.
        Refuse(context, file,
               IsWellFormedXml(text)
                   ? "It is no invoice request the host can read (its transport names no receiver); nothing "
                     "was sent."
                   : "It is no invoice: not well-formed XML, also minutes after it was last changed (a file "
                     "written only in part?); nothing was sent.");
        return;
    }
    // The invoice carries this one file's path and bytes, with the receiver and bill number from
    // its header.
    TOutgoingInvoice invoice{
        {{file.string(), std::move(content.Bytes)}}, header->Receiver, header->BillNumber, {}};
    const auto item = MakeOutgoingItem(context.Session, invoice);
    // The path and identity stored here are what MoveOutFinished later compares to decide whether
    // the file is still the one taken.
    const std::int64_t id = StoreOutgoingItem(context.Session, *item, invoice, TQueueing::ForService,
                                              TOutboxSource{file.string(), IdentityText(content.Identity)});
    context.Line(file.filename().string() + " queued as " + ItemText(id) + " to " + header->Receiver,
                 host::elkInformation);
}

void TOutbox::Refuse(TScanContext& context, const fs::path& file, const std::string& reason) {
    const std::string name = file.filename().string();
    // The refusal is recorded before the move, so it stays recorded even when the move fails.
    host::TOutboxRefusals(context.Session.Host().GetDatabase()).Add(name, reason);
    try {
        const fs::path target = MoveInto(FFolder / FailedFolder, file);
        context.Line(name + " moved to failed/: " + reason, host::elkWarning);
        // The reason file is named after where the file actually landed, so "invoice.2.xml" gets
        // "invoice.2.xml.reason.txt".
        host::platform::WritePrivateFile(target.string() + ReasonSuffix, reason + "\n");
    } catch (const std::exception& error) {
        context.Line(name + " was refused (" + reason +
                         ") but could not be moved to failed/: " + error.what(),
                     host::elkWarning);
        context.Problem(std::string("files cannot be moved out of it: ") + error.what());
        // Left alone with no end time, so an unchanged file that cannot be moved is not refused
        // again in every scan.
        if (const auto identity = host::platform::IdentityOf(file)) {
            LeaveAlone(file, *identity);
        }
    }
}

void TOutbox::LeaveAlone(const fs::path& file, const TFileIdentity& identity, host::TDateTime until) {
    // Replaces any earlier entry for the same path.
    FLeftAlone[file] = {identity, until};
}

bool TOutbox::IsLeftAlone(const fs::path& file, const TFileIdentity& identity, host::TDateTime now) const {
    const auto found = FLeftAlone.find(file);
    // All three must hold: an entry for the path, the same identity, and a time before Until.
    return found != FLeftAlone.end() && found->second.Identity == identity && now < found->second.Until;
}

} // namespace hostapp
