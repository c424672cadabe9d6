/*
 * Prints an HTML page to PDF by running headless Chromium as a child process. PrintToPdf finds the
 * browser, writes the page into a TPrintFolder, runs the browser with a time limit through
 * RunBounded, and copies the PDF to its target only after checking it. The folder also holds the
 * browser's profile and log, so every file the browser touches goes when the folder's destructor
 * removes it, on a normal return and on a throw alike.
 */
#include "ChromiumPrinter.hpp"

#include "AtomicFile.hpp"
#include "BoundedProcess.hpp"
#include "host/core/Exception.hpp"
#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"

#include <boost/url/url.hpp>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace hostapp {

namespace {

namespace fs = std::filesystem;

const std::string MissingChromium = "Printing to PDF needs Chromium (Debian package chromium): ";

// A PATH that is not set is searched as an empty one and finds nothing.
std::optional<fs::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "/usr/bin::/bin", means the current folder.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

fs::path LocateChromium() {
    // A non-empty MEDIDATA_CHROMIUM takes precedence over PATH; a value that cannot be run raises
    // rather than falling back to PATH.
    if (const char* chosen = std::getenv("MEDIDATA_CHROMIUM"); chosen != nullptr && *chosen != '\0') {
        if (access(chosen, X_OK) != 0) {
            throw host::Exception(MissingChromium + "MEDIDATA_CHROMIUM names " + chosen +
                                  ", which is no program that can be run");
        }
        return chosen;
    }
    // "chromium" is tried on all of PATH before "chromium-browser".
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (const auto found = FindOnPath(name)) {
            return *found;
        }
    }
    throw host::Exception(MissingChromium + "neither chromium nor chromium-browser is on PATH " +
                          "(install it with 'apt install chromium', or name it in MEDIDATA_CHROMIUM)");
}

// The folder that hands the page to the browser, with the browser's profile in it, removed on every way out.
class TPrintFolder {
public:
    // The folder is created on construction and deleted in the destructor; copies are deleted so
    // the deletion happens once.
    TPrintFolder() : FPath(host::CreateProcessTempDirectory(host::GetTempPath(), "medidata-pdf-")) {}
    ~TPrintFolder() { host::DeleteDirectory(FPath.string()); }
    TPrintFolder(const TPrintFolder&) = delete;
    TPrintFolder& operator=(const TPrintFolder&) = delete;

    fs::path Page() const { return FPath / "page.html"; }
    fs::path Pdf() const { return FPath / "page.pdf"; }
    fs::path Profile() const { return FPath / "profile"; }
    fs::path Log() const { return FPath / "chromium.log"; }

private:
    fs::path FPath;
};

std::string Duration(std::chrono::milliseconds limit) {
    // Whole seconds are shown as seconds: 60000 ms gives "60 s", 1500 ms gives "1500 ms".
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

std::vector<std::string> Arguments(const fs::path& chromium, const TPrintFolder& folder) {
    // The browser's own path is the first argument, the program name the child process sees.
    std::vector<std::string> arguments{chromium.string(), "--headless", "--disable-gpu",
                                       "--no-pdf-header-footer"};
    // Chromium refuses to run as root inside its sandbox.
    if (geteuid() == 0) {
        arguments.emplace_back("--no-sandbox");
    }
    // A profile of its own inside the folder keeps the browser away from any user's profile, and
    // it is removed with the folder.
    arguments.push_back("--user-data-dir=" + folder.Profile().string());
    arguments.push_back("--print-to-pdf=" + folder.Pdf().string());
    arguments.push_back(FileUrl(folder.Page()));
    return arguments;
}

// The browser's last words, for a message about its failure; it writes much noise before them.
std::string LogTail(const fs::path& log) {
    // Only the last 600 bytes are kept: of a 1000-byte log, bytes 400 to 999; a log of 600 bytes
    // or less is kept whole.
    const host::TBytes bytes = host::ReadFileBytes(log.string(), "the Chromium log");
    constexpr std::size_t tailBytes = 600;
    const std::size_t start = bytes.size() > tailBytes ? bytes.size() - tailBytes : 0;
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

std::string ReadPrintedPdf(const TPrintFolder& folder, const fs::path& chromium) {
    std::error_code missing;
    // The error_code form of exists does not throw; when the check fails it returns false, so the
    // browser's log is reported as for a missing PDF.
    if (!fs::exists(folder.Pdf(), missing)) {
        throw host::Exception(chromium.string() + " wrote no PDF: " + LogTail(folder.Log()));
    }
    const host::TBytes bytes = host::ReadFileBytes(folder.Pdf().string(), "the printed PDF");
    std::string pdf(bytes.begin(), bytes.end());
    // A PDF file starts with "%PDF", so anything else the browser left there is refused before it
    // reaches the target.
    if (!pdf.starts_with("%PDF")) {
        throw host::Exception(chromium.string() + " wrote a file that is no PDF (" +
                              std::to_string(pdf.size()) + " bytes)");
    }
    return pdf;
}

} // namespace

void PrintToPdf(const std::string& html, const fs::path& pdf, std::chrono::milliseconds limit) {
    // The browser is located before the folder is made, so a missing browser leaves no folder
    // behind.
    const fs::path chromium = LocateChromium();
    // Declared after `chromium` and before everything that uses it, so it outlives the browser run
    // and is removed on each return or throw below.
    const TPrintFolder folder;
    WriteFileAtomically(folder.Page(), html);
    const TProcessOutcome outcome = RunBounded(Arguments(chromium, folder), folder.Log(), limit);
    if (outcome.TimedOut) {
        throw host::Exception(chromium.string() + " did not finish printing within " + Duration(limit) +
                              " and was stopped");
    }
    if (outcome.ExitStatus != 0) {
        throw host::Exception(chromium.string() + " failed (exit status " +
                              std::to_string(outcome.ExitStatus) + "): " + LogTail(folder.Log()));
    }
    // The target is written only after time limit, exit status and file content have all been
    // checked.
    WriteFileAtomically(pdf, ReadPrintedPdf(folder, chromium));
}

} // namespace hostapp
