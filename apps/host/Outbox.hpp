#pragma once

#include "HostSession.hpp"
#include "LogLine.hpp"
#include "host/core/Clock.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/service/InvoiceContents.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostapp {

// What one look at the outbox did, and what keeps it from working as it should (empty when nothing does).
struct TOutboxScan {
    std::vector<TLogLine> Lines;
    std::string Problem;
};

// A folder the practice software drops invoice XML files into. One service claims it at a time, whatever its
// database. An invoice is queued once: its bytes are remembered, so that a copy under another name is refused
// and not sent twice. The file stays in the folder while its item waits, and is then moved to "sent" or to
// "failed" (with a file naming the reason beside it), so that nothing dropped there is lost.
//
// A file still being written must not be taken half: names starting with "." are left alone (write there,
// then rename), and so is a file changed in the last two seconds, or one that is not well-formed XML yet and
// changed within the last few minutes. Anything that is not a regular file (a link, a pipe, a device, a
// folder) is refused without being followed or read. One file that cannot be read or moved never holds back
// the others.
class TOutbox {
public:
    explicit TOutbox(std::filesystem::path folder);
    ~TOutbox();

    // Claims the folder for this service, which `holder` describes to others that find it claimed; raises
    // naming the holder when another service has it. Claimed until Release or the end of the process.
    void Claim(const std::string& holder);
    void Release();
    bool IsClaimed() const noexcept { return FClaim != nullptr; }

    // Moves out the files of items that went out or were given up, then queues every new complete invoice and
    // refuses what cannot be sent. Raises when the folder itself cannot be used.
    TOutboxScan Scan(THostSession& session, host::TDateTime now);

    const std::filesystem::path& Folder() const noexcept { return FFolder; }

    // How long a file must rest, and how long a file that is no XML yet may still be being written.
    static constexpr std::chrono::seconds RestingTime{2};
    static constexpr std::chrono::minutes IncompleteTime{5};

private:
    struct TScanContext;

    void PrepareFolders() const;
    void MoveOutFinished(TScanContext& context);
    void LookAt(TScanContext& context, const std::filesystem::path& file);
    void Take(TScanContext& context, const std::filesystem::path& file,
              const host::platform::TFileIdentity& identity);
    void Refuse(TScanContext& context, const std::filesystem::path& file, const std::string& reason);
    // Leaves the file alone until it changes or the time comes: it waits to be completed, or could not be
    // moved (and is not refused again in every look).
    void LeaveAlone(const std::filesystem::path& file, const host::platform::TFileIdentity& identity,
                    host::TDateTime until = host::TDateTime::max());
    bool IsLeftAlone(const std::filesystem::path& file, const host::platform::TFileIdentity& identity,
                     host::TDateTime now) const;

    struct TLeftAlone {
        host::platform::TFileIdentity Identity;
        host::TDateTime Until;
    };

    std::filesystem::path FFolder;
    std::unique_ptr<host::platform::TLockFile> FClaim;
    std::map<std::filesystem::path, TLeftAlone> FLeftAlone;
};

// The file identity as the host database keeps it, to tell later whether a file is still the one taken.
std::string IdentityText(const host::platform::TFileIdentity& identity);

} // namespace hostapp
