/*
 * Implements the file checks declared in the header with POSIX calls. Whatever is read is opened
 * first and then checked through its descriptor, so the checks and the read see the same file.
 * Creation uses O_EXCL and renames use RENAME_NOREPLACE, so nothing that exists is overwritten. A
 * lock file pairs a flock lock with the holder's text, and WhyNoLongerHeld compares the held
 * descriptor against what the path names now. A small owning wrapper closes each descriptor on
 * every exit, including when an exception is raised.
 */
#include "host/platform/FileAccess.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host::platform {

namespace {

// Mode 0600: the owner may read and write, no one else may do anything.
constexpr mode_t OwnerOnlyFile = S_IRUSR | S_IWUSR;

// The default argument reads errno at the moment of the call, so callers call this right after the
// failing system call, before anything else can change errno.
std::string ErrnoText(int error = errno) {
    return std::strerror(error);
}

// The S_IS tests exclude one another, so the order only matters for readability; character and
// block devices both map to Device, and anything else maps to Other.
TEntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return TEntryKind::RegularFile;
    }
    if (S_ISDIR(mode)) {
        return TEntryKind::Directory;
    }
    if (S_ISLNK(mode)) {
        return TEntryKind::SymbolicLink;
    }
    if (S_ISFIFO(mode)) {
        return TEntryKind::NamedPipe;
    }
    if (S_ISSOCK(mode)) {
        return TEntryKind::Socket;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return TEntryKind::Device;
    }
    return TEntryKind::Other;
}

// Adds the modification time's seconds and nanoseconds, then truncates the sum to system_clock's
// tick. For example, tv_sec 10 and tv_nsec 500 give 10000000500 ns; with microsecond ticks this
// becomes 10000000 µs, and the 500 ns are dropped.
TFileIdentity IdentityOfStatus(const struct stat& status) {
    const auto modified =
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(modified))};
}

// Closes the descriptor on every way out.
class TDescriptor {
public:
    // Takes ownership of the descriptor; a negative value means there is nothing to close.
    explicit TDescriptor(int descriptor) : FDescriptor(descriptor) {}
    ~TDescriptor() {
        if (FDescriptor >= 0) {
            ::close(FDescriptor);
        }
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FDescriptor; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor no longer closes
    // it.
    int Release() { return std::exchange(FDescriptor, -1); }

private:
    int FDescriptor;
};

// Every refusal message has the shape "The <what> <path> <why>; nothing was read".
[[noreturn]] void Refuse(const std::string& what, const std::filesystem::path& path, const std::string& why) {
    throw Exception("The " + what + " " + path.string() + " " + why + "; nothing was read");
}

// Reads in 64 KiB chunks until end of file and retries on EINTR. The size is checked after each
// chunk, so a file that grew after the caller's size check is still refused. For example, with
// maxBytes 100, one read of 150 bytes makes the size 150, which is over 100, so the read is
// refused.
TBytes ReadAtMost(int descriptor, std::uint64_t maxBytes, const std::string& what,
                  const std::filesystem::path& path) {
    TBytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0) {
            return bytes;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Exception("The " + what + " " + path.string() + " cannot be read: " + ErrnoText());
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (bytes.size() > maxBytes) {
            Refuse(what, path, "has more than the " + std::to_string(maxBytes) + " bytes allowed");
        }
    }
}

} // namespace

// Uses lstat, so a link is reported as itself; any lstat failure, not only a missing entry,
// reports Missing.
TEntryKind EntryKindOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return TEntryKind::Missing;
    }
    return KindOfMode(status.st_mode);
}

// Other, and any value outside the enum, fall through to the generic text.
const char* DescribeEntryKind(TEntryKind kind) {
    switch (kind) {
    case TEntryKind::Missing:
        return "missing";
    case TEntryKind::RegularFile:
        return "a regular file";
    case TEntryKind::Directory:
        return "a folder";
    case TEntryKind::SymbolicLink:
        return "a symbolic link";
    case TEntryKind::NamedPipe:
        return "a named pipe";
    case TEntryKind::Socket:
        return "a socket";
    case TEntryKind::Device:
        return "a device";
    case TEntryKind::Other:
        break;
    }
    return "no regular file";
}

std::optional<TFileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return IdentityOfStatus(status);
}

// Unlike the neighbouring calls, this uses stat, so a link is followed and the names of its target
// are counted.
std::optional<std::uint64_t> NameCountOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_nlink);
}

// Uses st_ctim, the status change time, of the entry itself, since lstat does not follow links.
std::optional<std::chrono::system_clock::time_point> ArrivalTimeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const auto changed =
        std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(changed));
}

// Opens first, then checks the opened descriptor with fstat. The type and size tests therefore
// apply to exactly the file that will be read, even if the path is swapped in between.
TFileContent ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, TLinks links,
                             const std::string& what) {
    // Non-blocking, so that opening a named pipe with no writer returns at once instead of waiting for one.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == TLinks::Refuse ? O_NOFOLLOW : 0);
    const TDescriptor file(::open(path.c_str(), flags));
    if (file.Get() < 0) {
        // With O_NOFOLLOW, open fails with ELOOP when the last component of the path is a symbolic
        // link.
        if (errno == ELOOP && links == TLinks::Refuse) {
            Refuse(what, path, "is a symbolic link, which is not followed");
        }
        throw Exception("The " + what + " " + path.string() + " cannot be read: " + ErrnoText());
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        throw Exception("The " + what + " " + path.string() + " cannot be read: " + ErrnoText());
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(what, path,
               std::string("is ") + DescribeEntryKind(KindOfMode(status.st_mode)) + ", not a regular file");
    }
    // An early refusal based on the size at fstat time; ReadAtMost checks the limit again while
    // reading.
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        Refuse(what, path,
               "has " + std::to_string(status.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
                   " allowed");
    }
    // Clears O_NONBLOCK again, because ReadAtMost retries only EINTR and would treat EAGAIN as a
    // failure.
    const int blocking = ::fcntl(file.Get(), F_GETFL);
    ::fcntl(file.Get(), F_SETFL, blocking & ~O_NONBLOCK);
    // The identity comes from the fstat taken before reading, so a caller can compare it with a
    // later IdentityOf to notice a file that changed meanwhile.
    TFileContent content{ReadAtMost(file.Get(), maxBytes, what, path), IdentityOfStatus(status)};
    return content;
}

// renameat2 with RENAME_NOREPLACE checks the target and moves in one step, so no other process can
// create the target in between. EEXIST gives false, and any other errno raises.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throw Exception("Cannot move " + from.string() + " to " + to.string() + ": " + ErrnoText());
}

// O_EXCL makes creation fail when anything, even a link, exists at the path; that failure is
// raised.
void WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
    TDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, OwnerOnlyFile));
    if (file.Get() < 0) {
        throw Exception("Cannot create the file " + path.string() + ": " + ErrnoText());
    }
    // open applies the umask, which may take more than group and others' bits away but never adds any.
    if (::fchmod(file.Get(), OwnerOnlyFile) != 0) {
        throw Exception("Cannot make the file " + path.string() + " private: " + ErrnoText());
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file.Get(), text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR) {
            throw Exception("Cannot write the file " + path.string() + ": " + ErrnoText());
        }
        // An interrupted write adds nothing, and the loop tries again from the same offset.
        written += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    // The close result is checked, because a write error may only show up at close; Release keeps
    // the destructor from closing the descriptor a second time.
    if (::close(file.Release()) != 0) {
        throw Exception("Cannot write the file " + path.string() + ": " + ErrnoText());
    }
}

TLockFile::TLockFile(int descriptor, std::filesystem::path path, std::string holder)
    : FDescriptor(descriptor), FPath(std::move(path)), FHolder(std::move(holder)) {}

// Closing the only descriptor releases the flock lock; O_CLOEXEC keeps child processes from
// holding it on.
TLockFile::~TLockFile() {
    ::close(FDescriptor);
}

// O_CREAT without O_EXCL reuses a file left behind by an ended holder, whose flock lock ended with
// its process. LOCK_NB makes a lock that is taken fail at once instead of waiting.
std::unique_ptr<TLockFile> TLockFile::TryAcquire(const std::filesystem::path& path, const std::string& holder,
                                                 std::string& heldBy) {
    TDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, OwnerOnlyFile));
    if (file.Get() < 0) {
        throw Exception("Cannot open the lock file " + path.string() + ": " + ErrnoText());
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            throw Exception("Cannot lock the file " + path.string() + ": " + ErrnoText());
        }
        char buffer[512];
        const ssize_t count = ::pread(file.Get(), buffer, sizeof buffer, 0);
        // Shows at most 512 bytes of the other holder's text; if the read fails, heldBy is empty.
        heldBy.assign(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
        return nullptr;
    }
    ::fchmod(file.Get(), OwnerOnlyFile);
    // Truncating first keeps a longer old text from showing through. Without it, writing "b:1"
    // over "host-a:1" would leave "b:1t-a:1".
    if (::ftruncate(file.Get(), 0) != 0 ||
        ::pwrite(file.Get(), holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
        throw Exception("Cannot write the lock file " + path.string() + ": " + ErrnoText());
    }
    // The descriptor, and with it the lock, moves into the TLockFile.
    return std::unique_ptr<TLockFile>(new TLockFile(file.Release(), path, holder));
}

// Compares device and inode of the held descriptor with what the path names now, then rereads the
// text. It reads one byte more than FHolder, so appended text is caught too: for holder "abc", 4
// bytes are asked for, and if "d" was appended, 4 come back instead of 3.
std::optional<std::string> TLockFile::WhyNoLongerHeld() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(FDescriptor, &held) != 0) {
        return "its lock file cannot be looked at: " + ErrnoText();
    }
    if (::lstat(FPath.c_str(), &named) != 0) {
        return "its lock file " + FPath.string() + " was removed";
    }
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return "its lock file " + FPath.string() + " was replaced by another file";
    }
    std::string content(FHolder.size() + 1, '\0');
    const ssize_t count = ::pread(FDescriptor, content.data(), content.size(), 0);
    if (count != static_cast<ssize_t>(FHolder.size()) || content.compare(0, FHolder.size(), FHolder) != 0) {
        return "its lock file " + FPath.string() + " was written by someone else";
    }
    return std::nullopt;
}

// With TLinks::Refuse the link itself is used (lstat); with TLinks::Follow its target is used
// (stat).
std::optional<TNodeIdentity> NodeIdentityOf(const std::filesystem::path& path, TLinks links) {
    struct stat status {};
    if ((links == TLinks::Refuse ? ::lstat(path.c_str(), &status) : ::stat(path.c_str(), &status)) != 0) {
        return std::nullopt;
    }
    return TNodeIdentity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace host::platform
