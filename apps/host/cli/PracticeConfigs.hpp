#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostapp {

// Where the practices of one server are configured: NAME.conf for the service medidata-host@NAME.
inline constexpr const char* DefaultPracticeConfigFolder = "/etc/medidata-host";
// Where each practice's service keeps its own folder, NAME below it (the template unit's StateDirectory).
inline constexpr const char* DefaultPracticeStateFolder = "/var/lib/medidata-host";

// One practice as its service sees it.
struct TPracticeConfig {
    std::string Name;
    // MEDIDATA_HOST_DB of its file, or the service's default: medidata-host.db in the practice's folder.
    std::string DatabaseLocation;
    // Why its file could not be read (empty when it could): one such file hides no other practice.
    std::string Problem;
};

// Every NAME.conf in `configFolder`, sorted by name. The files are read as systemd reads an environment file
// (KEY=VALUE lines, # and ; comments, a value in single or double quotes taken as written inside them).
// Raises host::Exception when the folder cannot be read.
std::vector<TPracticeConfig> ReadPracticeConfigs(const std::filesystem::path& configFolder,
                                                 const std::filesystem::path& stateFolder);

} // namespace hostapp
