#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace render {

// Debian's chromium, where it is installed.
std::optional<std::filesystem::path> InstalledChromium();

// What one headless run of Chromium made of a page.
struct TBrowserRun {
    int ExitCode = -1;
    std::string Dom; // the document as the browser holds it after loading, serialised
    std::string Errors;
};

// Loads the page file in one headless Chromium process, bounded in time, with a profile of its own in
// `profile`: dumps the DOM and writes a 1024x1400 screenshot to `screenshot`.
TBrowserRun LoadInChromium(const std::filesystem::path& chromium, const std::filesystem::path& page,
                           const std::filesystem::path& screenshot, const std::filesystem::path& profile);

// As LoadInChromium, in a window `windowWidth` pixels wide and without a screenshot.
TBrowserRun DumpDomInChromium(const std::filesystem::path& chromium, const std::filesystem::path& page,
                              const std::filesystem::path& profile, int windowWidth);

} // namespace render
