#pragma once

#include "host/core/Api.hpp"
#include "host/core/Bytes.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Reading and moving files that someone else puts where the host looks: only what is what it claims to be is
// read, and nothing is overwritten. The calls differ between operating systems; the rest of the host is
// portable.
namespace host::platform {

// What a directory entry is, by itself: a link is not followed.
enum class TEntryKind { Missing, RegularFile, Directory, SymbolicLink, NamedPipe, Socket, Device, Other };

HOST_API TEntryKind EntryKindOf(const std::filesystem::path& path);
// "a symbolic link", "a named pipe", ... as a sentence names the kind.
HOST_API const char* DescribeEntryKind(TEntryKind kind);

// Which file a read saw, and as it was: a file that changed between two looks is still being written.
struct HOST_API TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::chrono::system_clock::time_point Modified;

    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the entry itself (a link is not followed); nothing when it cannot be looked at.
HOST_API std::optional<TFileIdentity> IdentityOf(const std::filesystem::path& path);

enum class TLinks { Follow, Refuse };

// How many names (hard links) the file a path leads to has; nothing when it cannot be looked at.
HOST_API std::optional<std::uint64_t> NameCountOf(const std::filesystem::path& path);

// When the entry came to be as it is in its folder (made, moved there, its times or rights changed: the
// status change time, which no one can set back by hand), a link not followed; nothing when it cannot be
// looked at.
HOST_API std::optional<std::chrono::system_clock::time_point>
ArrivalTimeOf(const std::filesystem::path& path);

struct HOST_API TFileContent {
    TBytes Bytes;
    TFileIdentity Identity;
};

// Reads a regular file of at most `maxBytes` bytes. A named pipe, device or folder is refused before anything
// is read (and a pipe never blocks the caller); with TLinks::Refuse so is a symbolic link, which is then not
// followed. Raises host::Exception that says what `what` is and why it was refused.
HOST_API TFileContent ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, TLinks links,
                                      const std::string& what);

// Moves `from` to `to` unless something exists at `to` already; false then, and nothing moved. Raises when
// the move fails otherwise.
HOST_API bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `path` as a new file holding `text`, readable and writable by its owner only, whatever the umask.
// Raises when something exists there or it cannot be written.
HOST_API void WritePrivateFile(const std::filesystem::path& path, const std::string& text);

// An exclusive lock on a file, held until the object goes (or the process ends, also when it is killed). The
// file says who holds it, for the message of one who finds it taken.
class HOST_API TLockFile {
public:
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // The lock, with `holder` written into the file; nothing while another holds it, and `heldBy` then says
    // what that one wrote. Raises when the file cannot be opened or made.
    static std::unique_ptr<TLockFile> TryAcquire(const std::filesystem::path& path, const std::string& holder,
                                                 std::string& heldBy);

    // Why the lock no longer guards its path, or nothing while it does: the file was removed or replaced
    // (then another may lock the new one at the same path), or someone wrote into it. A lock is only worth
    // what this check says at each use.
    std::optional<std::string> WhyNoLongerHeld() const;

private:
    TLockFile(int descriptor, std::filesystem::path path, std::string holder);
    int FDescriptor;
    std::filesystem::path FPath;
    std::string FHolder;
};

// The identity of the folder or file itself (device and inode), to tell later whether a path still names it.
struct HOST_API TNodeIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;

    bool operator==(const TNodeIdentity&) const = default;
};

// What the path names now (with TLinks::Refuse the link itself); nothing when it cannot be looked at.
HOST_API std::optional<TNodeIdentity> NodeIdentityOf(const std::filesystem::path& path, TLinks links);

} // namespace host::platform
