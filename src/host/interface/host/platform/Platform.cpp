/*
 * Implements the platform calls with POSIX and Linux interfaces: dlopen and dlsym for libraries,
 * the gettid system call, /proc/self/exe, mkstemps and mkdtemp for unique names, and kill with
 * signal 0 for process checks. Files and folders made private get an explicit chmod after
 * creation, because creation modes pass through the umask.
 */
#include "host/platform/Platform.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host::platform {

namespace {

constexpr mode_t OwnerOnlyFile = S_IRUSR | S_IWUSR;
// Mode 0700: only the owner may list, enter or change the folder.
constexpr mode_t OwnerOnlyDirectory = S_IRWXU;

std::string ErrnoText() {
    return std::strerror(errno);
}

// mkstemps and mkdtemp replace exactly six trailing X characters in place; for example, directory
// "/tmp" and prefix "log-" give "/tmp/log-XXXXXX".
std::string Template(const std::filesystem::path& directory, const std::string& prefix) {
    return (directory / (prefix + "XXXXXX")).string();
}

} // namespace

TLibraryHandle LoadLibrary(const std::filesystem::path& path) {
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at its
    // first call; RTLD_LOCAL keeps the library's symbols from being used to resolve other
    // libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw Exception("Cannot load library " + path.string() + ": " + (reason ? reason : "unknown error"));
    }
    return handle;
}

void* GetProcAddress(TLibraryHandle library, const char* name) {
    return dlsym(library, name);
}

void FreeLibrary(TLibraryHandle library) {
    if (library != nullptr) {
        dlclose(library);
    }
}

std::uintptr_t ModuleBaseOf(const void* address) {
    Dl_info info{};
    // Returns 0 when the address lies in no loaded object.
    if (dladdr(address, &info) == 0) {
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// The kernel's thread id, the number that tools listing threads show.
std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw Exception("Cannot determine the program's path: " + error.message());
    }
    return path;
}

std::filesystem::path CreateUniqueFile(const std::filesystem::path& directory, const std::string& prefix,
                                       const std::string& suffix) {
    std::string name = Template(directory, prefix) + suffix;
    // The last argument tells mkstemps how many characters follow the Xs; for prefix "a" and
    // suffix ".txt" the template is "<dir>/aXXXXXX.txt" with 4. The descriptor is closed at once;
    // the empty file stays.
    const int descriptor = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (descriptor < 0) {
        throw Exception("Cannot create a temporary file in " + directory.string() + ": " + ErrnoText());
    }
    close(descriptor);
    return name;
}

std::filesystem::path CreatePrivateDirectory(const std::filesystem::path& directory,
                                             const std::string& prefix) {
    std::string name = Template(directory, prefix);
    if (mkdtemp(name.data()) == nullptr) {
        throw Exception("Cannot create a temporary directory in " + directory.string() + ": " + ErrnoText());
    }
    return name;
}

// Creates parents first through recursion; it stops at an empty parent (the end of a relative
// path) or at one that exists, such as "/".
void CreatePrivateDirectories(const std::filesystem::path& directory) {
    if (directory.empty() || std::filesystem::exists(directory)) {
        return;
    }
    CreatePrivateDirectories(directory.parent_path());
    if (mkdir(directory.c_str(), OwnerOnlyDirectory) != 0) {
        if (errno == EEXIST) {
            return; // another process made it meanwhile: it is not ours to change
        }
        throw Exception("Cannot create the folder " + directory.string() + ": " + ErrnoText());
    }
    // mkdir applies the umask, which may take more than group and others' bits away.
    if (chmod(directory.c_str(), OwnerOnlyDirectory) != 0) {
        throw Exception("Cannot make the folder " + directory.string() + " private: " + ErrnoText());
    }
}

bool CreatePrivateFileIfMissing(const std::filesystem::path& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OwnerOnlyFile);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw Exception("Cannot create the file " + path.string() + ": " + ErrnoText());
    }
    // open applies the umask, which may take more than group and others' bits away.
    const std::string failure = fchmod(descriptor, OwnerOnlyFile) == 0 ? std::string() : ErrnoText();
    // Closed before raising so the descriptor does not leak; the errno text was taken before
    // close, which may change errno.
    close(descriptor);
    if (!failure.empty()) {
        throw Exception("Cannot make the file " + path.string() + " private: " + failure);
    }
    return true;
}

bool ReadableByOthers(const std::filesystem::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw Exception("Cannot read the permissions of " + path.string() + ": " + ErrnoText());
    }
    // Only read bits count; write or execute rights for others are not considered.
    return (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

std::string HostName() {
    char name[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
    // truncated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::int64_t CurrentProcessId() {
    return static_cast<std::int64_t>(getpid());
}

bool ProcessIsGone(std::int64_t processId) {
    // Signal 0 sends nothing and only checks the process. EPERM, a process of another user, leaves
    // it counted as existing. Ids of 0 or below are never called gone, since kill would then
    // address process groups.
    return processId > 0 && kill(static_cast<pid_t>(processId), 0) == -1 && errno == ESRCH;
}

bool IsOwnDirectory(const std::filesystem::path& path) {
    struct stat status {};
    // lstat makes a link to a folder fail the S_ISDIR test; ownership is checked against the
    // effective user id.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

} // namespace host::platform
