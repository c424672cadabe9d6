#pragma once

#include "AlertEvent.hpp"
#include "TextTemplate.hpp"

#include <string>
#include <vector>

namespace hostapp {

// An e-mail's words: its subject line and its text.
struct TAlertText {
    std::string Subject;
    std::string Body;
};

// The words of every alert come from one catalogue here: a template per kind with the event's named values
// put in ("{bill}"), so that a language of its own is a catalogue of its own, never sentences glued together
// in code.
// `language` is "de", "fr", "it" or "en"; any other is English.
TAlertText AlertText(const TAlertEvent& event, const std::string& language = "en");

// One e-mail for the events of a day beyond the few that were mailed on their own: their subjects, one a
// line, oldest first. `day` is the local date, "2026-12-13".
TAlertText DigestText(const std::vector<TAlertEvent>& events, const std::string& day,
                      const std::string& language = "en");

// What `alerts test` sends: that the host reaches this address through `server`.
TAlertText TestText(const std::string& server, const std::string& language = "en");

} // namespace hostapp
