#pragma once

#include "AlertSettings.hpp"
#include "CertificateSummary.hpp"
#include "HostSession.hpp"
#include "ModuleSettings.hpp"
#include "WebLayout.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostapp {

THtml OverviewPage(const TPageContext& context, THostSession& session, const THostOptions& options);
// The invoices sent, newest first: those the filter ("doubt", "unknown", "failed", "today") and the search
// find.
THtml OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter,
                   const std::string& search);
THtml OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
// The questions asked before what may bill the insurer twice or hide an item still in question.
THtml SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml NotArrivedPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml DonePage(const TPageContext& context, THostSession& session, std::int64_t id);
// The responses received, those that need a person first, then newest first: those the search finds.
THtml IncomingPage(const TPageContext& context, THostSession& session, const std::string& search);
THtml IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml OutboxPage(const TPageContext& context, THostSession& session);
// The log's lines of the query's level and date, newest first, `page` pages of them left out.
THtml LogPage(const TPageContext& context, THostSession& session,
              const std::map<std::string, std::string>& query, std::size_t page);
// The settings as a practice thinks of them, in groups; each group is saved with one button.
struct TSettingGroup {
    const char* Label;
    std::vector<const char*> Keys;
};
const std::vector<TSettingGroup>& Groups();
// A password is written, never shown, and an empty field leaves it as it is.
bool IsPasswordSetting(std::string_view key);

// The settings as the module publishes them, in groups, each with its form.
THtml ConfigurationPage(const TPageContext& context, const std::vector<TSettingLine>& settings,
                        const std::optional<TCertificateSummary>& certificate,
                        const std::optional<TAlertSettings>& alerts);

// The console's one style sheet.
const std::string& StyleSheet();

} // namespace hostapp
