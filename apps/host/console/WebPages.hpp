#pragma once

#include "HostSession.hpp"
#include "ModuleSettings.hpp"
#include "WebText.hpp"

#include <map>
#include <string>
#include <vector>

namespace hostapp {

// What every page of a logged-in person needs: the language, and the token its forms carry.
struct TPageContext {
    TLanguage Language = TLanguage::German;
    std::string CsrfToken;
};

// The page around a body: navigation, the language switch and the logout form.
std::string Layout(const TPageContext& context, const std::string& title, const std::string& body);
// A form that posts to `action` with the token, and the given fields and button.
std::string PostForm(const TPageContext& context, const std::string& action, const std::string& fields,
                     const std::string& button, const std::string& buttonClass = {});
// A page telling what an action did, line by line, with a link back.
std::string ResultPage(const TPageContext& context, const std::string& title,
                       const std::vector<std::string>& lines, const std::string& back, bool failed);

std::string LoginPage(const TPageContext& context, const std::string& message);
std::string OverviewPage(const TPageContext& context, THostSession& session, const THostOptions& options);
std::string OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter);
std::string OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
std::string SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id);
std::string IncomingPage(const TPageContext& context, THostSession& session);
std::string IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
std::string OutboxPage(const TPageContext& context, THostSession& session);
std::string LogPage(const TPageContext& context, THostSession& session,
                    const std::map<std::string, std::string>& query);
// The settings as the module publishes them, in groups, each with its form.
std::string ConfigurationPage(const TPageContext& context, const std::vector<TSettingLine>& settings);

// The console's one style sheet.
const std::string& StyleSheet();

} // namespace hostapp
