/*
 * Finds the NAME.conf files of a configuration folder and works out each practice's database
 * location: MEDIDATA_HOST_DB from the file when it is set and non-empty, otherwise
 * medidata-host.db in stateFolder/NAME. A file that cannot be opened yields an entry with Problem
 * set rather than stopping the scan. Only an unreadable folder raises. The result is sorted by
 * name.
 */
#include "PracticeConfigs.hpp"

#include "TextTrim.hpp"
#include "host/core/Exception.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace hostapp {

namespace {

constexpr const char* ConfigExtension = ".conf";
constexpr const char* DatabaseKey = "MEDIDATA_HOST_DB";

// Strips a single matching pair of quotes: 'abc' and "abc" both give abc, while "abc' and a lone
// quote character are returned unchanged.
std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of `key` in an environment file; the last assignment wins, as it does for systemd.
std::optional<std::string> EnvironmentValue(std::istream& file, const std::string& key) {
    std::optional<std::string> value;
    for (std::string line; std::getline(file, line);) {
        // Blank lines, lines starting with # or ;, and lines without '=' are skipped. The key is
        // compared after trimming, so " KEY = v " counts as KEY.
        const std::string text = Trimmed(line);
        const auto equals = text.find('=');
        if (text.empty() || text.front() == '#' || text.front() == ';' || equals == std::string::npos) {
            continue;
        }
        if (Trimmed(text.substr(0, equals)) == key) {
            value = Unquoted(Trimmed(text.substr(equals + 1)));
        }
    }
    return value;
}

TPracticeConfig ReadPracticeConfig(const std::filesystem::path& file,
                                   const std::filesystem::path& stateFolder) {
    TPracticeConfig practice;
    practice.Name = file.stem().string();
    // The default location is filled in before the file is opened, so an unreadable file still
    // reports where its database would be.
    practice.DatabaseLocation = (stateFolder / practice.Name / "medidata-host.db").string();
    std::ifstream input(file);
    if (!input) {
        practice.Problem = "its file " + file.string() + " cannot be read";
        return practice;
    }
    // An empty value keeps the default rather than clearing the location.
    if (const auto location = EnvironmentValue(input, DatabaseKey); location && !location->empty()) {
        practice.DatabaseLocation = *location;
    }
    return practice;
}

} // namespace

std::vector<TPracticeConfig> ReadPracticeConfigs(const std::filesystem::path& configFolder,
                                                 const std::filesystem::path& stateFolder) {
    std::error_code error;
    // The error_code form does not throw; its error becomes a host::Exception that carries the
    // folder's name.
    std::filesystem::directory_iterator entries(configFolder, error);
    if (error) {
        throw host::Exception("The practices' folder " + configFolder.string() +
                              " cannot be read: " + error.message());
    }
    std::vector<TPracticeConfig> practices;
    for (const auto& entry : entries) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ConfigExtension && !path.stem().empty() && !entry.is_directory(error)) {
            practices.push_back(ReadPracticeConfig(path, stateFolder));
        }
    }
    // Sorting makes the order independent of the order in which the directory lists its entries.
    std::sort(practices.begin(), practices.end(),
              [](const TPracticeConfig& a, const TPracticeConfig& b) { return a.Name < b.Name; });
    return practices;
}

} // namespace hostapp
