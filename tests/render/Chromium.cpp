#include "Chromium.hpp"

#include "TestSupport.hpp"

namespace render {

namespace {

using host::test::ShellQuote;

// A page that does not load within this time is a failure, not a hanging test.
constexpr int BrowserSeconds = 60;

// Everything of the command line but what the run is to leave behind.
std::string HeadlessChromium(const std::filesystem::path& chromium, const std::filesystem::path& profile,
                             int windowWidth) {
    // --no-sandbox: the tests run as root in CI, where Chromium refuses its sandbox.
    return "timeout -s KILL " + std::to_string(BrowserSeconds) + " " + ShellQuote(chromium.string()) +
           " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
           " --disable-component-update --hide-scrollbars --user-data-dir=" +
           ShellQuote(profile.string()) + " --window-size=" + std::to_string(windowWidth) + ",1400";
}

TBrowserRun Run(const std::string& command) {
    const host::test::TCommandRun run = host::test::RunCommand(command);
    return {run.ExitCode, run.Out, run.Err};
}

} // namespace

std::optional<std::filesystem::path> InstalledChromium() {
    const std::filesystem::path chromium{"/usr/bin/chromium"};
    if (std::filesystem::exists(chromium)) {
        return chromium;
    }
    return std::nullopt;
}

TBrowserRun LoadInChromium(const std::filesystem::path& chromium, const std::filesystem::path& page,
                           const std::filesystem::path& screenshot, const std::filesystem::path& profile) {
    return Run(HeadlessChromium(chromium, profile, 1024) + " --screenshot=" +
               ShellQuote(screenshot.string()) + " --dump-dom " + ShellQuote("file://" + page.string()));
}

TBrowserRun DumpDomInChromium(const std::filesystem::path& chromium, const std::filesystem::path& page,
                              const std::filesystem::path& profile, int windowWidth) {
    return Run(HeadlessChromium(chromium, profile, windowWidth) + " --dump-dom " +
               ShellQuote("file://" + page.string()));
}

} // namespace render
