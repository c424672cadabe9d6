#include "ChromiumPrinter.hpp"

#include "AtomicFile.hpp"
#include "BoundedProcess.hpp"
#include "host/core/Exception.hpp"
#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"

#include <algorithm>
#include <boost/url/url.hpp>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hostapp {

namespace {

namespace fs = std::filesystem;

const std::string MissingChromium = "Printing to PDF needs Chromium (Debian package chromium): ";

std::optional<fs::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

fs::path LocateChromium() {
    if (const char* chosen = std::getenv("MEDIDATA_CHROMIUM"); chosen != nullptr && *chosen != '\0') {
        if (access(chosen, X_OK) != 0) {
            throw host::Exception(MissingChromium + "MEDIDATA_CHROMIUM names " + chosen +
                                  ", which is no program that can be run");
        }
        return chosen;
    }
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (const auto found = FindOnPath(name)) {
            return *found;
        }
    }
    throw host::Exception(MissingChromium + "neither chromium nor chromium-browser is on PATH " +
                          "(install it with 'apt install chromium', or name it in MEDIDATA_CHROMIUM)");
}

// Who the browser runs as: root's processes may not use Chromium's sandbox, so a printer started by root runs
// as an account without privileges, in the sandbox all the same.
std::optional<TUnprivilegedUser> BrowserUser() {
    if (geteuid() != 0) {
        return std::nullopt;
    }
    return NobodyUser();
}

// An account other than this one must pass through every folder above the print folder.
void RequirePassable(const fs::path& folder, const TUnprivilegedUser& user) {
    for (fs::path above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat status {};
        if (stat(above.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            throw host::Exception("The printer runs as the user " + user.Name + ", who cannot pass through " +
                                  above.string() + " to the page; set TMPDIR to a folder every user may " +
                                  "pass through, such as /tmp");
        }
        if (above == above.root_path()) {
            return;
        }
    }
}

// A folder of this process, removed when it goes, on every way out.
class TRemovedFolder {
public:
    TRemovedFolder(const std::string& parent, const std::string& prefix)
        : FPath(host::CreateProcessTempDirectory(parent, prefix)) {}
    ~TRemovedFolder() { host::DeleteDirectory(FPath.string()); }
    TRemovedFolder(const TRemovedFolder&) = delete;
    TRemovedFolder& operator=(const TRemovedFolder&) = delete;

    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// The folder that hands the page to the browser, with the browser's profile and home in it, removed on every
// way out. The browser's part is its own: for a browser that runs as another user, that user owns it, and
// the folder around it (this process's, where the log goes) lets it pass and nothing more. Its temporary
// files go to a folder of their own in /tmp: Chromium puts a socket there, whose path must stay within the
// hundred-odd bytes a socket address holds, whatever the length of this process's TMPDIR.
class TPrintFolder {
public:
    explicit TPrintFolder(const std::optional<TUnprivilegedUser>& user)
        : FFolder(host::GetTempPath(), "medidata-pdf-"), FTemporary("/tmp", "medidata-chromium-"),
          FUser(user) {
        fs::create_directory(Browser());
        if (FUser) {
            RequirePassable(FFolder.Path(), *FUser);
            fs::permissions(FFolder.Path(), fs::perms::owner_all | fs::perms::others_exec);
            GiveToBrowser(Browser());
            GiveToBrowser(Temporary());
        }
    }

    // A file or folder the browser must read or write, made its own.
    void GiveToBrowser(const fs::path& path) const {
        if (FUser && chown(path.c_str(), FUser->Uid, FUser->Gid) != 0) {
            throw host::Exception("The printer cannot hand " + path.string() + " to the user " + FUser->Name +
                                  ": " + std::strerror(errno));
        }
    }

    fs::path Browser() const { return FFolder.Path() / "browser"; }
    fs::path Page() const { return Browser() / "page.html"; }
    fs::path Pdf() const { return Browser() / "page.pdf"; }
    fs::path Profile() const { return Browser() / "profile"; }
    fs::path Log() const { return FFolder.Path() / "chromium.log"; }
    const fs::path& Temporary() const { return FTemporary.Path(); }

private:
    TRemovedFolder FFolder;
    TRemovedFolder FTemporary;
    std::optional<TUnprivilegedUser> FUser;
};

std::string Duration(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

std::string FileUrl(const fs::path& path) {
    boost::urls::url url;
    url.set_scheme("file");
    url.set_host("");
    url.set_path(path.string());
    return std::string(url.buffer());
}

// Script is kept off by the page's policy (WithPrintPolicy), not by a switch: Chromium's headless printer,
// told by --blink-settings to run no script, ends without writing its PDF.
std::vector<std::string> Arguments(const fs::path& chromium, const TPrintFolder& folder) {
    return {
        chromium.string(),
        "--headless",
        "--disable-gpu",
        "--no-pdf-header-footer",
        "--no-first-run",
        "--disable-extensions",
        "--disable-background-networking",
        "--user-data-dir=" + folder.Profile().string(),
        "--print-to-pdf=" + folder.Pdf().string(),
        FileUrl(folder.Page()),
    };
}

// The browser reaches no network (a namespace of its own), keeps its home, caches and temporary files in
// folders of its own, also when it runs as another account, and runs as an account without privileges when
// this process is root.
TConfinement BrowserConfinement(const TPrintFolder& folder, const std::optional<TUnprivilegedUser>& user) {
    TConfinement confinement;
    confinement.NoNetwork = true;
    confinement.User = user;
    confinement.Environment = {{"HOME", folder.Browser().string()},
                               {"XDG_CONFIG_HOME", (folder.Browser() / ".config").string()},
                               {"XDG_CACHE_HOME", (folder.Browser() / ".cache").string()},
                               {"TMPDIR", folder.Temporary().string()}};
    return confinement;
}

bool StartsWithDocumentType(const std::string& html, std::size_t start) {
    std::string head = html.substr(start, 9);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head == "<!doctype";
}

// The page with a policy of its own in front: no script, and nothing fetched from anywhere (a file, the
// network, another frame) but the page's inline styles and data: images. The policy goes after a document
// type declaration, so that the page keeps its rendering mode.
std::string WithPrintPolicy(const std::string& html) {
    static const std::string Policy = "<meta http-equiv=\"Content-Security-Policy\" content=\""
                                      "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                                      "font-src data:; base-uri 'none'; form-action 'none'\">";
    const std::size_t start = html.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || !StartsWithDocumentType(html, start)) {
        return Policy + html;
    }
    const std::size_t end = html.find('>', start);
    return end == std::string::npos ? Policy + html : html.substr(0, end + 1) + Policy + html.substr(end + 1);
}

// The browser's last words, for a message about its failure; it writes much noise before them.
std::string LogTail(const fs::path& log) {
    const host::TBytes bytes = host::ReadFileBytes(log.string(), "the Chromium log");
    constexpr std::size_t tailBytes = 600;
    const std::size_t start = bytes.size() > tailBytes ? bytes.size() - tailBytes : 0;
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

std::string ReadPrintedPdf(const TPrintFolder& folder, const fs::path& chromium) {
    std::error_code missing;
    if (!fs::exists(folder.Pdf(), missing)) {
        throw host::Exception(chromium.string() + " wrote no PDF: " + LogTail(folder.Log()));
    }
    const host::TBytes bytes = host::ReadFileBytes(folder.Pdf().string(), "the printed PDF");
    std::string pdf(bytes.begin(), bytes.end());
    if (!pdf.starts_with("%PDF")) {
        throw host::Exception(chromium.string() + " wrote a file that is no PDF (" +
                              std::to_string(pdf.size()) + " bytes)");
    }
    return pdf;
}

// Chromium ends when its sandbox cannot work here (a container that allows no user namespaces, for one): the
// printer never runs it without, and says so in words, since the browser's own line is easily missed.
host::Exception PrintFailure(const fs::path& chromium, int exitStatus, const std::string& logTail) {
    std::string message = chromium.string();
    if (logTail.find("No usable sandbox") != std::string::npos) {
        message.append(" cannot use its sandbox on this machine (it needs user namespaces); the printer does "
                       "not run it without one, so nothing is printed;");
    }
    message.append(" failed (exit status ").append(std::to_string(exitStatus)).append("): ").append(logTail);
    return host::Exception(message);
}

} // namespace

void PrintToPdf(const std::string& html, const fs::path& pdf, std::chrono::milliseconds limit) {
    const fs::path chromium = LocateChromium();
    const std::optional<TUnprivilegedUser> user = BrowserUser();
    const TPrintFolder folder(user);
    WriteFileAtomically(folder.Page(), WithPrintPolicy(html));
    folder.GiveToBrowser(folder.Page());
    const TProcessOutcome outcome = RunBounded(Arguments(chromium, folder), folder.Log(), limit, "/dev/null",
                                               BrowserConfinement(folder, user));
    if (outcome.TimedOut) {
        throw host::Exception(chromium.string() + " did not finish printing within " + Duration(limit) +
                              " and was stopped");
    }
    if (outcome.ExitStatus != 0) {
        throw PrintFailure(chromium, outcome.ExitStatus, LogTail(folder.Log()));
    }
    WriteFileAtomically(pdf, ReadPrintedPdf(folder, chromium));
}

} // namespace hostapp
