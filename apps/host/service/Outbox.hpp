#pragma once

#include "HostSession.hpp"
#include "LogLine.hpp"
#include "host/core/Clock.hpp"
#include "host/core/Exception.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/service/InvoiceContents.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

// What one look at the outbox did, and what keeps it from working as it should (empty when nothing does).
struct TOutboxScan {
    std::vector<TLogLine> Lines;
    std::string Problem;
    // The look ended before every file was looked at (a burst of files): the rest wait for the next one.
    bool More = false;
    // When a file seen now is due to be looked at again (it rests, or waits to be completed), if any: no
    // change of the folder tells that moment.
    std::optional<host::TMonotonicTime> NextLook;
};

// The moment of a look at the outbox: the wall clock to read the files' own times by, the monotonic clock for
// what the service measures itself (a clock set back must not hold a file for the size of the step).
struct TOutboxTime {
    host::TDateTime Wall;
    host::TMonotonicTime Monotonic;

    static TOutboxTime Now() { return {host::Now(), host::MonotonicNow()}; }
};

// A look at the outbox found that this service's claim no longer guards the folder: it takes nothing more
// from it until it has claimed it again.
class EOutboxClaimLost : public host::Exception {
public:
    using host::Exception::Exception;
};

// A folder the practice software drops invoice XML files into. One service claims it at a time, whatever its
// database, and checks at every look that it still holds it. An invoice is queued once: its bytes and its
// canonical form are remembered, so that a copy under another name, or one re-saved with other line ends,
// comments or indenting, is refused and not sent twice. The file stays in the folder while its item waits,
// and is then moved to "sent" or to "failed" (with a file naming the reason beside it), so that nothing
// dropped there is lost. A file replaced under the same name while its first version waits withdraws that
// version; one replaced after its first version went out is held for a person, never sent unasked.
//
// A file still being written must not be taken half: names starting with "." are left alone (write there,
// then rename), and so is a file changed in the last two seconds, or one that is not well-formed XML yet and
// changed within the last few minutes. An invoice is a file named *.xml in any letter case; anything that is
// not a regular file (a link, a pipe, a device, a folder) is refused without being followed or read, and so
// is a file of another name once it lay unchanged for minutes. The file of an item that was not sent waits
// in "failed" for its item, and goes on to "sent" if it is sent after all. One file that cannot be read or
// moved never holds back the others; a database that cannot be used holds back all of them, and says so,
// without judging any file.
class TOutbox {
public:
    explicit TOutbox(std::filesystem::path folder);
    ~TOutbox();

    // Claims the folder for this service, which `holder` describes to others that find it claimed; raises
    // naming the holder when another service has it. Claimed until Release or the end of the process.
    void Claim(const std::string& holder);
    void Release();
    bool IsClaimed() const noexcept { return FClaim != nullptr; }
    // Why the claim no longer guards the folder at this path: the folder was removed or replaced (a share
    // mounted anew, a folder moved aside and made again), or its lock file removed, replaced or written over,
    // so that another service may hold the folder now. Nothing while the claim holds.
    std::optional<std::string> WhyClaimLost() const;

    // Moves out the files of items that went out or were given up, then queues every new complete invoice and
    // refuses what cannot be sent. Raises when the folder itself cannot be used, EOutboxClaimLost when the
    // claim was lost, and the database's own error when the database cannot be used.
    TOutboxScan Scan(THostSession& session, TOutboxTime now);

    const std::filesystem::path& Folder() const noexcept { return FFolder; }

    // How long a file must rest, and how long a file that is no XML yet may still be being written.
    static constexpr std::chrono::seconds RestingTime{2};
    static constexpr std::chrono::minutes IncompleteTime{5};
    // How long one look takes files at most, so that a burst of files holds up neither sending nor the
    // heartbeat.
    static constexpr std::chrono::seconds LongestLook{5};

private:
    struct TScanContext;

    void PrepareFolders() const;
    void CheckClaim() const;
    std::vector<std::filesystem::path> Candidates();
    void MoveOutFinished(TScanContext& context);
    void LookAt(TScanContext& context, const std::filesystem::path& file);
    void Take(TScanContext& context, const std::filesystem::path& file,
              const host::platform::TFileContent& content, std::chrono::microseconds rested);
    void TakeReplacement(TScanContext& context, const std::filesystem::path& file,
                         const host::platform::TFileContent& content, std::chrono::microseconds rested,
                         const host::TInvoiceContent& earlier);
    void RefuseOtherFile(TScanContext& context, const std::filesystem::path& file,
                         host::platform::TEntryKind kind, const host::platform::TFileIdentity& identity);
    void Refuse(TScanContext& context, const std::filesystem::path& file, const std::string& reason);
    void KeepItemFileInFailed(TScanContext& context, const host::TInvoiceContent& entry,
                              const std::filesystem::path& file, bool inFailed);
    static void WriteReason(const std::filesystem::path& file, const std::string& reason);
    // How long the file has been as it is now: by its own time where that can be believed, else by how long
    // this service has seen it unchanged.
    std::chrono::microseconds RestedFor(const std::filesystem::path& file,
                                        const host::platform::TFileIdentity& identity, TOutboxTime now);
    // Leaves the file alone until it changes or the time comes: it waits to be completed, or could not be
    // moved (and is not refused again in every look).
    void LeaveAlone(const std::filesystem::path& file, const host::platform::TFileIdentity& identity,
                    host::TMonotonicTime until = host::TMonotonicTime::max());
    bool IsLeftAlone(const std::filesystem::path& file, const host::platform::TFileIdentity& identity,
                     host::TMonotonicTime now) const;

    struct TLeftAlone {
        host::platform::TFileIdentity Identity;
        host::TMonotonicTime Until;
    };
    struct TSeen {
        host::platform::TFileIdentity Identity;
        host::TMonotonicTime Since;
    };

    std::filesystem::path FFolder;
    std::unique_ptr<host::platform::TLockFile> FClaim;
    std::optional<host::platform::TNodeIdentity> FClaimedFolder;
    std::map<std::filesystem::path, TLeftAlone> FLeftAlone;
    std::map<std::filesystem::path, TSeen> FSeen;
};

// The file identity as the host database keeps it, to tell later whether a file is still the one taken.
std::string IdentityText(const host::platform::TFileIdentity& identity);

} // namespace hostapp
