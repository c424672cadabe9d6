/*
 * Adds `practices list`, which reads every configured practice and runs ReadStatus on each one
 * with a copy of the options whose DatabasePath is that practice's database. It prints a header
 * line with the worst severity and the counts per severity, then a table with one row per
 * practice. Every path through ListPractices ends by throwing TExitStatus, on success as well, so
 * the worst severity is what the command's outcome carries. Names, locations and messages pass
 * through PrintableText before they are printed.
 */
#include "Commands.hpp"
#include "PracticeConfigs.hpp"
#include "StatusReport.hpp"
#include "host/core/PrintableText.hpp"
#include "host/db/LocationRedaction.hpp"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>

namespace hostapp {

namespace {

using host::PrintableText;

struct TPracticesArguments {
    // Defaults come from the header constants; --config-dir can also be set through
    // MEDIDATA_HOST_PRACTICES.
    std::string ConfigFolder = DefaultPracticeConfigFolder;
    std::string StateFolder = DefaultPracticeStateFolder;
};

struct TPracticeLine {
    std::string Name;
    std::string Database;
    TSeverity Severity = Unknown;
    std::string Summary;
};

// How bad a severity is for the server as a whole: a practice whose service is known not to work needs a
// person sooner than one whose database cannot be read at the moment, so CRITICAL outranks UNKNOWN.
int Rank(TSeverity severity) {
    switch (severity) {
    case Ok:
        return 0;
    case Warning:
        return 1;
    case Unknown:
        return 2;
    case Critical:
        return 3;
    }
    // A value outside the four listed cases ranks as Unknown.
    return 2;
}

TPracticeLine PracticeStatus(const THostOptions& options, const TPracticeConfig& practice) {
    // The line starts as Unknown, with the file's problem as its summary; a practice with a
    // problem is never opened.
    TPracticeLine line{PrintableText(practice.Name),
                       PrintableText(host::db::RedactedLocation(practice.DatabaseLocation)), Unknown,
                       PrintableText(practice.Problem)};
    if (!practice.Problem.empty()) {
        return line;
    }
    // Each practice gets its own copy, so the shared options keep their own DatabasePath.
    THostOptions practiceOptions = options;
    practiceOptions.DatabasePath = practice.DatabaseLocation;
    const TStatusOutcome outcome = ReadStatus(practiceOptions);
    line.Severity = outcome.Severity;
    line.Summary = outcome.Summary;
    return line;
}

std::string CountsBySeverity(const std::vector<TPracticeLine>& lines) {
    // Counts are indexed by the severity's value, as SeverityNames is. They are printed in the
    // order Ok, Warning, Critical, Unknown and zero counts are left out, so two Ok and one Unknown
    // give "2" with Ok's name, then "1" with Unknown's name.
    std::array<int, 4> counts{};
    for (const TPracticeLine& line : lines) {
        ++counts[line.Severity];
    }
    std::string text;
    for (const TSeverity severity : {Ok, Warning, Critical, Unknown}) {
        if (counts[severity] > 0) {
            text +=
                (text.empty() ? "" : ", ") + std::to_string(counts[severity]) + " " + SeverityNames[severity];
        }
    }
    return text;
}

void PrintTable(const std::vector<TPracticeLine>& lines) {
    // The name and database columns widen to their longest value but never below the header;
    // status is padded to 8, and the summary is left unpadded at the end.
    std::size_t nameWidth = std::string("PRACTICE").size();
    std::size_t databaseWidth = std::string("DATABASE").size();
    for (const TPracticeLine& line : lines) {
        nameWidth = std::max(nameWidth, line.Name.size());
        databaseWidth = std::max(databaseWidth, line.Database.size());
    }
    const auto row = [&](const std::string& name, const std::string& status, const std::string& database,
                         const std::string& summary) {
        std::cout << std::left << std::setw(static_cast<int>(nameWidth)) << name << "  " << std::setw(8)
                  << status << "  " << std::setw(static_cast<int>(databaseWidth)) << database << "  "
                  << summary << '\n';
    };
    row("PRACTICE", "STATUS", "DATABASE", "SUMMARY");
    for (const TPracticeLine& line : lines) {
        row(line.Name, SeverityNames[line.Severity], line.Database, line.Summary);
    }
}

void ListPractices(const THostOptions& options, const TPracticesArguments& arguments) {
    std::vector<TPracticeConfig> practices;
    try {
        practices = ReadPracticeConfigs(arguments.ConfigFolder, arguments.StateFolder);
    } catch (const std::exception& error) {
        // An unreadable folder still produces one status line and an Unknown outcome instead of a
        // bare error.
        std::cout << SeverityNames[Unknown] << ": " << PrintableText(error.what()) << std::endl;
        throw TExitStatus{Unknown};
    }
    if (practices.empty()) {
        std::cout << SeverityNames[Unknown] << ": no practice is configured in "
                  << PrintableText(arguments.ConfigFolder)
                  << " (NAME.conf for the service medidata-host@NAME)" << std::endl;
        throw TExitStatus{Unknown};
    }
    std::vector<TPracticeLine> lines;
    // Only a strictly higher rank replaces the worst, starting from Ok.
    TSeverity worst = Ok;
    for (const TPracticeConfig& practice : practices) {
        lines.push_back(PracticeStatus(options, practice));
        if (Rank(lines.back().Severity) > Rank(worst)) {
            worst = lines.back().Severity;
        }
    }
    std::cout << SeverityNames[worst] << ": " << lines.size()
              << (lines.size() == 1 ? " practice: " : " practices: ") << CountsBySeverity(lines) << '\n';
    PrintTable(lines);
    std::cout << std::flush;
    // The outcome is thrown even after a full report, so the exit status follows the worst
    // practice.
    throw TExitStatus{worst};
}

} // namespace

void AddPracticesCommand(CLI::App& app, const THostOptions& options) {
    auto arguments = std::make_shared<TPracticesArguments>();
    auto* practices = app.add_subcommand(
        "practices", "the practices of this server, each with its own service medidata-host@NAME");
    practices->require_subcommand(1);
    auto* list = practices->add_subcommand(
        "list",
        "every configured practice with the first line of its `status`; exit status that of the worst "
        "(CRITICAL before UNKNOWN before WARNING before OK)");
    list->add_option("--config-dir", arguments->ConfigFolder, "folder of the practices' NAME.conf files")
        ->envname("MEDIDATA_HOST_PRACTICES")
        ->capture_default_str();
    list->add_option(
            "--state-dir", arguments->StateFolder,
            "folder that holds each practice's own folder NAME, where its database lies unless NAME.conf "
            "names one")
        ->capture_default_str();
    list->callback([&options, arguments] { ListPractices(options, *arguments); });
}

} // namespace hostapp
