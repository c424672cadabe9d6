#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace render {

// poppler's pdftotext (Debian package poppler-utils, which scripts/setup installs), where it is installed.
std::optional<std::filesystem::path> InstalledPdfToText();

// Prints the page to NAME.pdf in response-pages/ of the build tree the way `items show ID --pdf FILE` prints
// a response, and returns the PDF's text in the order the browser drew it (pdftotext -raw): a word that wraps
// comes out in pieces, one per line. A failure is a test failure; the text is then empty.
std::string PrintedText(const std::string& name, const std::string& html);

} // namespace render

// The PDF checks need Debian's chromium and poppler-utils, which scripts/setup installs.
#define SKIP_WITHOUT_PDF_TO_TEXT()                                                                           \
    if (!::render::InstalledPdfToText()) {                                                                   \
        GTEST_SKIP() << "/usr/bin/pdftotext is not installed (scripts/setup installs poppler-utils); the "   \
                        "printed page is not read";                                                          \
    }
