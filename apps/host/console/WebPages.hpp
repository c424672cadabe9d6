#pragma once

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
THtml OutgoingPage(const TPageContext& context, THostSession& session, const std::string& filter);
THtml OutgoingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml SendAgainPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml IncomingPage(const TPageContext& context, THostSession& session);
THtml IncomingItemPage(const TPageContext& context, THostSession& session, std::int64_t id);
THtml OutboxPage(const TPageContext& context, THostSession& session);
// The log's lines of the query's level and date, newest first, `page` pages of them left out.
THtml LogPage(const TPageContext& context, THostSession& session,
              const std::map<std::string, std::string>& query, std::size_t page);
// The settings as the module publishes them, in groups, each with its form.
THtml ConfigurationPage(const TPageContext& context, const std::vector<TSettingLine>& settings,
                        const std::optional<TCertificateSummary>& certificate);

// The console's one style sheet.
const std::string& StyleSheet();

} // namespace hostapp
