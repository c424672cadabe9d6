#include "Outbox.hpp"

#include "InvoiceDocuments.hpp"
#include "Operations.hpp"
#include "OutboxNames.hpp"
#include "OutgoingItem.hpp"
#include "host/db/Database.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/Platform.hpp"
#include "host/service/OutboxRefusals.hpp"
#include "host/service/SendQueue.hpp"
#include "host/util/Digest.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace hostapp {

namespace {

namespace fs = std::filesystem;
using host::platform::TEntryKind;
using host::platform::TFileContent;
using host::platform::TFileIdentity;
using std::chrono::microseconds;

constexpr const char* ClaimFileName = ".medidata-host.lock";
constexpr const char* SentFolder = "sent";
constexpr const char* FailedFolder = "failed";

// Moves the entry (whatever it is; a link is moved, not followed) into the folder without replacing anything
// there; returns where it went.
fs::path MoveInto(const fs::path& folder, const fs::path& file) {
    for (int number = 1;; ++number) {
        const fs::path target = NumberedNameIn(folder, file, number);
        if (host::platform::EntryKindOf(ReasonFileOf(target)) == TEntryKind::Missing &&
            host::platform::RenameWithoutReplacing(file, target)) {
            return target;
        }
    }
}

std::string ItemText(std::int64_t id) {
    return "item " + std::to_string(id);
}

std::string Sha256Of(const TFileContent& content) {
    return host::Sha256Hex(content.Bytes);
}

std::string CanonicalSha256Of(const TFileContent& content) {
    return CanonicalXmlSha256(host::StringOf(content.Bytes));
}

// Whether the invoice may be at the Box: sent, or sent with no answer to say whether it arrived. What the
// item cannot tell counts as sent.
bool MayHaveGoneOut(host::TItemStore& store, std::int64_t itemId) {
    if (!store.DirectionOf(itemId)) {
        return true;
    }
    const host::TStoredItem stored = store.Load(itemId);
    const host::TCommItemData& item = *stored.Item;
    if (item.SendState == host::cisDone || HasAttachmentInDoubt(item)) {
        return true;
    }
    for (int i = 0; i < item.Attachements.Count(); ++i) {
        const host::TAttachement& attachment = item.Attachements.Item(i);
        if (attachment.SendState == host::cisDone || !attachment.ExternalIdentifier.empty()) {
            return true;
        }
    }
    return false;
}

// Why the same invoice is not taken again, told by what became of its first item.
std::string AlreadyTakenReason(THostSession& session, const host::TInvoiceContent& earlier, bool sameBytes) {
    const auto database = session.Host().GetDatabase();
    const std::string item = ItemText(earlier.ItemId);
    const std::string same = sameBytes
                                 ? "The same invoice (the same bytes)"
                                 : "The same invoice (the same XML; only line ends, comments, indenting "
                                   "or the order of attributes differ)";
    const std::string source =
        earlier.SourceFile.empty() ? std::string() : " (from " + earlier.SourceFile + ")";
    if (host::TSendQueue(database).Contains(earlier.ItemId)) {
        return same + " is already queued as " + item + source + "; it is not queued twice.";
    }
    host::TItemStore store(database);
    if (!store.DirectionOf(earlier.ItemId)) {
        return same + " was taken before as " + item + source +
               ", which is no longer stored; it is not queued twice.";
    }
    const host::TStoredItem loaded = store.Load(earlier.ItemId);
    const host::TCommItemData& stored = *loaded.Item;
    if (stored.SendState == host::cisDone) {
        return same + " was already sent as " + item + " on " +
               host::FormatLocalDateTime(stored.SendTime.value_or(earlier.RecordedAt)) + source +
               "; the same invoice is not sent twice.";
    }
    return same + " was taken before as " + item + " on " + host::FormatLocalDateTime(earlier.RecordedAt) +
           source + " and has not gone out (" + StateName(ShownSendState(stored)) +
           "); it is not queued twice. 'medidata-host send --item " + std::to_string(earlier.ItemId) +
           "' sends that item.";
}

std::string ChangedAfterSendingReason(const fs::path& file, const host::TInvoiceContent& earlier) {
    return "A changed invoice under the name of one already sent: " + file.filename().string() +
           " was taken as " + ItemText(earlier.ItemId) + " on " +
           host::FormatLocalDateTime(earlier.RecordedAt) +
           ", which has gone out (or may have), and was then replaced by other content. The changed file was "
           "not sent, so that the insurer is not billed twice. If it is a correction the insurer is to "
           "have, send it with 'medidata-host send --queue FILE'.";
}

} // namespace

std::string IdentityText(const TFileIdentity& identity) {
    return std::to_string(identity.Device) + ":" + std::to_string(identity.Inode) + ":" +
           std::to_string(identity.Size) + ":" + std::to_string(identity.Modified.time_since_epoch().count());
}

struct TOutbox::TScanContext {
    THostSession& Session;
    TOutboxTime Now;
    TOutboxScan Result;
    // The files that wait for their item to be sent, by path.
    std::map<std::string, host::TInvoiceContent> Waiting;
    // Files under the name of one taken before whose item is not done with, that are another file now: each
    // is looked at, once it rests, against what was taken under its name.
    std::map<std::string, host::TInvoiceContent> Replaced;

    void Line(std::string text, int kind) { Result.Lines.push_back({std::move(text), kind}); }
    void LookAgainAt(host::TMonotonicTime moment) {
        Result.NextLook = Result.NextLook ? std::min(*Result.NextLook, moment) : moment;
    }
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
    const auto folder = host::platform::NodeIdentityOf(FFolder, host::platform::TLinks::Follow);
    FClaim = host::platform::TLockFile::TryAcquire(FFolder / ClaimFileName, holder, heldBy);
    if (!FClaim) {
        throw host::Exception("the outbox " + FFolder.string() + " is claimed by another service (" +
                              (heldBy.empty() ? std::string("it does not say which") : heldBy) +
                              "); this service takes no file from it while that one runs");
    }
    FClaimedFolder = folder;
    // The folder replaced between the two looks: the lock may be in the one moved aside.
    if (const auto lost = WhyClaimLost()) {
        Release();
        throw EOutboxClaimLost("the outbox " + FFolder.string() + " changed while it was claimed: " + *lost);
    }
}

void TOutbox::Release() {
    FClaim.reset();
    FClaimedFolder.reset();
}

std::optional<std::string> TOutbox::WhyClaimLost() const {
    if (!FClaim) {
        return std::nullopt;
    }
    const auto folder = host::platform::NodeIdentityOf(FFolder, host::platform::TLinks::Follow);
    if (!folder) {
        return "the folder " + FFolder.string() + " was removed";
    }
    if (folder != FClaimedFolder) {
        return "the folder " + FFolder.string() +
               " is another folder now (it was moved, replaced or mounted anew)";
    }
    return FClaim->WhyNoLongerHeld();
}

void TOutbox::CheckClaim() const {
    if (const auto lost = WhyClaimLost()) {
        throw EOutboxClaimLost(*lost);
    }
}

void TOutbox::PrepareFolders() const {
    std::error_code error;
    if (!fs::is_directory(FFolder, error)) {
        throw host::Exception("the outbox " + FFolder.string() +
                              (fs::exists(FFolder, error) ? " is no folder" : " does not exist"));
    }
    for (const char* sub : {SentFolder, FailedFolder}) {
        const fs::path folder = FFolder / sub;
        const TEntryKind kind = host::platform::EntryKindOf(folder);
        if (kind == TEntryKind::Missing) {
            host::platform::CreatePrivateDirectories(folder);
        } else if (kind != TEntryKind::Directory) {
            throw host::Exception("the outbox's " + folder.string() + " is " +
                                  host::platform::DescribeEntryKind(kind) + ", not a folder of its own");
        }
    }
}

// The invoice names in the folder, in order; what this service remembers of files that are gone is
// forgotten.
std::vector<fs::path> TOutbox::Candidates() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(FFolder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".") && name != SentFolder && name != FailedFolder) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    const std::set<fs::path> present(files.begin(), files.end());
    std::erase_if(FSeen, [&](const auto& seen) { return !present.contains(seen.first); });
    std::erase_if(FLeftAlone, [&](const auto& left) { return !present.contains(left.first); });
    return files;
}

TOutboxScan TOutbox::Scan(THostSession& session, TOutboxTime now) {
    CheckClaim();
    PrepareFolders();
    TScanContext context{session, now, {}, {}, {}};
    MoveOutFinished(context);
    const host::TMonotonicTime lookEnd = now.Monotonic + LongestLook;
    for (const fs::path& file : Candidates()) {
        if (host::MonotonicNow() >= lookEnd) {
            context.Result.More = true;
            break;
        }
        try {
            LookAt(context, file);
        } catch (const host::db::EDatabaseUnavailable&) {
            // No verdict on the file: it is looked at again when the database can be used.
            throw;
        } catch (const EOutboxClaimLost&) {
            throw;
        } catch (const std::exception& error) {
            // Whatever went wrong with one file, the others are still looked at.
            const auto identity = host::platform::IdentityOf(file);
            if (identity && !IsLeftAlone(file, *identity, context.Now.Monotonic)) {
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
        if (!identity) {
            contents.MarkSettled(entry.Sha256);
            continue;
        }
        const bool inFailed = file.parent_path() == FFolder / FailedFolder;
        if (!entry.FileIdentity.empty() && entry.FileIdentity != IdentityText(*identity)) {
            // A file in failed/ that a person changed is theirs now; one in the outbox is looked at anew.
            if (inFailed) {
                contents.MarkSettled(entry.Sha256);
            } else {
                context.Replaced.emplace(entry.SourceFile, entry);
            }
            continue;
        }
        if (entry.FileOutcome.empty()) {
            context.Waiting.emplace(entry.SourceFile, entry);
            continue;
        }
        try {
            if (entry.FileOutcome == host::SentOutcome) {
                MoveInto(FFolder / SentFolder, file);
                // Sent after all: why it was not sent before is no longer true.
                if (inFailed) {
                    fs::remove(ReasonFileOf(file));
                }
                contents.MarkSettled(entry.Sha256);
            } else {
                KeepItemFileInFailed(context, entry, file, inFailed);
            }
        } catch (const host::db::EDatabaseUnavailable&) {
            throw;
        } catch (const std::exception& error) {
            context.Problem(std::string("files cannot be moved out of it: ") + error.what());
            context.Waiting.emplace(entry.SourceFile, entry);
        }
    }
}

microseconds TOutbox::RestedFor(const fs::path& file, const TFileIdentity& identity, TOutboxTime now) {
    TSeen& seen = FSeen[file];
    if (seen.Identity != identity || seen.Since == host::TMonotonicTime()) {
        seen = {identity, now.Monotonic};
    }
    const microseconds seenFor = now.Monotonic - seen.Since;
    const microseconds byItsTime = now.Wall - std::chrono::time_point_cast<microseconds>(identity.Modified);
    // A time in the future (the clock was set back, or the file came from a machine whose clock is ahead)
    // says nothing; then only what this service saw counts.
    return byItsTime >= microseconds::zero() ? std::max(byItsTime, seenFor) : seenFor;
}

void TOutbox::LookAt(TScanContext& context, const fs::path& file) {
    if (context.Waiting.contains(file.string())) {
        return;
    }
    const TEntryKind kind = host::platform::EntryKindOf(file);
    const auto identity = host::platform::IdentityOf(file);
    if (!identity) {
        return;
    }
    if (IsLeftAlone(file, *identity, context.Now.Monotonic)) {
        if (const host::TMonotonicTime until = FLeftAlone.at(file).Until;
            until != host::TMonotonicTime::max()) {
            context.LookAgainAt(until);
        }
        return;
    }
    if (!IsOutboxInvoiceName(file)) {
        RefuseOtherFile(context, file, kind, *identity);
        return;
    }
    if (kind != TEntryKind::RegularFile) {
        Refuse(context, file,
               std::string("It is ") + host::platform::DescribeEntryKind(kind) +
                   ", not a regular file. The outbox takes regular files only and never follows a link; "
                   "nothing was read or sent.");
        return;
    }
    const microseconds rested = RestedFor(file, *identity, context.Now);
    if (rested < RestingTime) {
        context.LookAgainAt(context.Now.Monotonic + (RestingTime - rested));
        return;
    }
    TFileContent content;
    try {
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
    // Whatever was checked before, the claim is checked again right before a file is taken: another service
    // may have claimed the folder now at this path a moment ago.
    CheckClaim();
    if (const auto replaced = context.Replaced.find(file.string()); replaced != context.Replaced.end()) {
        TakeReplacement(context, file, content, rested, replaced->second);
        return;
    }
    Take(context, file, content, rested);
}

// A file that is no invoice by its name may still be one being written under a passing name (renamed to
// *.xml when done): it is refused once it lay unchanged for minutes. A folder of the practice's own is left
// alone.
void TOutbox::RefuseOtherFile(TScanContext& context, const fs::path& file, TEntryKind kind,
                              const TFileIdentity& identity) {
    if (kind == TEntryKind::Directory) {
        return;
    }
    if (const microseconds rested = RestedFor(file, identity, context.Now); rested < IncompleteTime) {
        context.LookAgainAt(context.Now.Monotonic + (IncompleteTime - rested));
        return;
    }
    Refuse(context, file,
           std::string("It is no invoice file: the outbox takes files whose name ends in .xml (in any letter "
                       "case); this one is ") +
               host::platform::DescribeEntryKind(kind) + " of another name. It was not read or sent.");
}

void TOutbox::TakeReplacement(TScanContext& context, const fs::path& file, const TFileContent& content,
                              microseconds rested, const host::TInvoiceContent& earlier) {
    const auto database = context.Session.Host().GetDatabase();
    host::TInvoiceContents contents(database);
    const std::string canonical = CanonicalSha256Of(content);
    // Touched, copied over itself or re-saved: the same invoice, which keeps waiting as it was.
    if (Sha256Of(content) == earlier.Sha256 || (!canonical.empty() && canonical == earlier.CanonicalSha256)) {
        contents.UpdateFileIdentity(earlier.Sha256, IdentityText(content.Identity));
        return;
    }
    host::TItemStore store(database);
    if (MayHaveGoneOut(store, earlier.ItemId)) {
        contents.MarkSettled(earlier.Sha256);
        Refuse(context, file, ChangedAfterSendingReason(file, earlier));
        return;
    }
    host::TSendQueue queue(database);
    database->InTransaction([&] {
        queue.Remove(earlier.ItemId);
        const host::TStoredItem stored = store.Load(earlier.ItemId);
        stored.Item->SendState = host::cisFailed;
        store.Update(earlier.ItemId, *stored.Item);
        store.MarkHandled(earlier.ItemId);
        contents.MarkSettled(earlier.Sha256);
    });
    context.Line(ItemText(earlier.ItemId) + " withdrawn before it was sent: its file " +
                     file.filename().string() +
                     " was replaced by a changed invoice, which is taken in its place",
                 host::elkWarning);
    Take(context, file, content, rested);
}

void TOutbox::Take(TScanContext& context, const fs::path& file, const TFileContent& content,
                   microseconds rested) {
    const std::string sha256 = Sha256Of(content);
    const std::string canonical = CanonicalSha256Of(content);
    host::TInvoiceContents contents(context.Session.Host().GetDatabase());
    if (const auto earlier = contents.Find(sha256, canonical)) {
        Refuse(context, file, AlreadyTakenReason(context.Session, *earlier, earlier->Sha256 == sha256));
        return;
    }
    const std::string text = host::StringOf(content.Bytes);
    const auto header = ReadInvoiceHeader(text);
    if (!header) {
        if (canonical.empty() && rested < IncompleteTime) {
            const host::TMonotonicTime until =
                context.Now.Monotonic + std::chrono::duration_cast<microseconds>(IncompleteTime) - rested;
            LeaveAlone(file, content.Identity, until);
            context.LookAgainAt(until);
            return;
        }
        Refuse(context, file,
               !canonical.empty()
                   ? "It is no invoice request the host can read (its transport names no receiver); nothing "
                     "was sent."
                   : "It is no invoice: not well-formed XML, also minutes after it was last changed (a file "
                     "written only in part?); nothing was sent.");
        return;
    }
    TOutgoingInvoice invoice{{{file.string(), content.Bytes}}, header->Receiver, header->BillNumber, {}};
    const auto item = MakeOutgoingItem(context.Session, invoice);
    const std::int64_t id = StoreOutgoingItem(context.Session, *item, invoice, TQueueing::ForService,
                                              TOutboxSource{file.string(), IdentityText(content.Identity)});
    context.Line(file.filename().string() + " queued as " + ItemText(id) + " to " + header->Receiver,
                 host::elkInformation);
}

// The file of an item that was not sent goes to failed/ with why, and waits there for what becomes of its
// item (a person settles it, it is sent after all): the item needs a person and says so itself, so the file
// is no refusal of its own. Given up once more, only its reason is new.
void TOutbox::KeepItemFileInFailed(TScanContext& context, const host::TInvoiceContent& entry,
                                   const fs::path& file, bool inFailed) {
    host::TInvoiceContents contents(context.Session.Host().GetDatabase());
    const fs::path target = inFailed ? file : MoveInto(FFolder / FailedFolder, file);
    fs::remove(ReasonFileOf(target));
    WriteReason(target, entry.FileOutcome);
    const auto identity = host::platform::IdentityOf(target);
    contents.MoveFile(entry.Sha256, target.string(), identity ? IdentityText(*identity) : std::string());
    context.Line(file.filename().string() + (inFailed ? " stays in failed/: " : " moved to failed/: ") +
                     entry.FileOutcome,
                 host::elkWarning);
}

void TOutbox::WriteReason(const fs::path& file, const std::string& reason) {
    host::platform::WritePrivateFile(
        ReasonFileOf(file),
        (ReasonFileIsShortened(file) ? "File: " + file.filename().string() + "\n" : std::string()) + reason +
            "\n");
}

void TOutbox::Refuse(TScanContext& context, const fs::path& file, const std::string& reason) {
    const std::string name = file.filename().string();
    host::TOutboxRefusals(context.Session.Host().GetDatabase()).Add(name, reason);
    try {
        const fs::path target = MoveInto(FFolder / FailedFolder, file);
        context.Line(name + " moved to failed/: " + reason, host::elkWarning);
        WriteReason(target, reason);
    } catch (const std::exception& error) {
        context.Line(name + " was refused (" + reason +
                         ") but could not be moved to failed/: " + error.what(),
                     host::elkWarning);
        context.Problem(std::string("files cannot be moved out of it: ") + error.what());
        if (const auto identity = host::platform::IdentityOf(file)) {
            LeaveAlone(file, *identity);
        }
    }
}

void TOutbox::LeaveAlone(const fs::path& file, const TFileIdentity& identity, host::TMonotonicTime until) {
    FLeftAlone[file] = {identity, until};
}

bool TOutbox::IsLeftAlone(const fs::path& file, const TFileIdentity& identity,
                          host::TMonotonicTime now) const {
    const auto found = FLeftAlone.find(file);
    return found != FLeftAlone.end() && found->second.Identity == identity && now < found->second.Until;
}

} // namespace hostapp
