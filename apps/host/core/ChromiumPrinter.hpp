#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace hostapp {

// How long a browser may take to print one page before it counts as hung.
inline constexpr std::chrono::seconds ChromiumTimeLimit{60};

// Prints the HTML page to `pdf` with headless Chromium: the browser named by MEDIDATA_CHROMIUM, else
// `chromium` or `chromium-browser` on PATH. The page is handed over in a private temporary folder that is
// removed afterwards; the PDF reaches `pdf` only once it is complete and is a PDF (written as
// WriteFileAtomically does). Raises host::Exception when Chromium is missing, fails, or takes longer than
// `limit`.
void PrintToPdf(const std::string& html, const std::filesystem::path& pdf,
                std::chrono::milliseconds limit = ChromiumTimeLimit);

} // namespace hostapp
