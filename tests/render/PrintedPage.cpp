/*
 * Prints an HTML page to PDF in the response-pages folder and reads its text back with pdftotext.
 * A failure in either step is recorded as a gtest failure and yields an empty string, never an
 * exception.
 */
#include "PrintedPage.hpp"

#include "ChromiumPrinter.hpp"
#include "TestSupport.hpp"
#include "host/core/Exception.hpp"

#include <gtest/gtest.h>

namespace render {

namespace fs = std::filesystem;

std::optional<fs::path> InstalledPdfToText() {
    const fs::path pdfToText{"/usr/bin/pdftotext"};
    if (fs::exists(pdfToText)) {
        return pdfToText;
    }
    return std::nullopt;
}

std::string PrintedText(const std::string& name, const std::string& html) {
    const fs::path folder{MEDIDATA_RESPONSE_PAGES};
    fs::create_directories(folder);
    const fs::path pdf = folder / (name + ".pdf");
    try {
        // Printing failures come as host::Exception and become a test failure; any other exception
        // still propagates.
        hostapp::PrintToPdf(html, pdf);
    } catch (const host::Exception& error) {
        ADD_FAILURE() << "printing " << pdf << " failed: " << error.Message();
        return {};
    }
    // -raw keeps the text in drawing order, and the trailing "-" sends it to standard output; both
    // paths are shell-quoted for the shell. value() relies on the caller having checked with
    // SKIP_WITHOUT_PDF_TO_TEXT.
    const host::test::TCommandRun text =
        host::test::RunCommand(host::test::ShellQuote(InstalledPdfToText().value().string()) + " -raw " +
                               host::test::ShellQuote(pdf.string()) + " -");
    if (text.ExitCode != 0) {
        ADD_FAILURE() << "pdftotext ended with " << text.ExitCode << " on " << pdf << ":\n" << text.Err;
        return {};
    }
    return text.Out;
}

} // namespace render
