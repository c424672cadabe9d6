#pragma once

#include "Language.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// Something the host found that a person or a monitoring system is told: what it is and its particulars,
// worded only when shown, so that each reader gets it in their own language.
struct TFinding {
    std::string Key;
    std::vector<std::string> Values;
    // The parts of a list finding ("not configured: no mode, no certificate"), each worded in turn.
    std::vector<TFinding> Parts;
};

// The finding in English as monitoring systems and scripts read it: moments as the host stores them (ISO
// 8601), commands named as they are typed.
std::string MonitoringText(const TFinding& finding);
// The finding as the console shows it to a practice's staff: in their language, moments in Swiss time.
std::string FindingText(const TFinding& finding, TLanguage language);

// Findings joined into one line, "; " between them.
std::string MonitoringText(const std::vector<TFinding>& findings);
std::string FindingText(const std::vector<TFinding>& findings, TLanguage language);

} // namespace hostapp
