#pragma once

#include "boxsim/BoxState.hpp"
#include "boxsim/HttpTypes.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace boxsim {

enum class TRouteKind {
    Upload,             // POST ela/uploads
    UploadStatus,       // GET ela/uploads/{ref}/status
    DownloadList,       // GET ela/downloads
    Download,           // GET ela/downloads/{ref}
    DownloadStatus,     // PUT ela/downloads/{ref}/status
    NotificationList,   // GET ela/notifications, system/notifications
    NotificationStatus, // PUT {ela,system}/notifications/{id}/status
    Participants,       // GET ela/participants
};

// A short name of the operation, as the control service counts requests: "upload", "participants", ...
const char* RouteName(TRouteKind kind);

struct TRoute {
    TRouteKind Kind;
    std::string Key; // transmission reference or notification id
    TNotificationList List = TNotificationList::Ela;
};

// The Box path below the base path, split into decoded segments; a trailing "/" is ignored, since clients
// that page by "Link" put one before the query.
std::variant<TRoute, http::status> ResolveRoute(http::verb method, const std::vector<std::string>& segments);

// Splits a request target below `basePath`; nothing when the target lies outside it or does not parse.
std::optional<std::vector<std::string>> SegmentsBelow(std::string_view target, const std::string& basePath);

} // namespace boxsim
