/*
 * Maps Box request paths to operations through a fixed table of patterns. SegmentsBelow cuts the
 * base path off a request target and decodes the segments that remain. ResolveRoute drops one
 * trailing empty segment and then looks for a pattern with the same segments and method; it
 * answers 405 when only the method differs and 404 when no path matches. RouteName gives each
 * operation the name the control service counts it by.
 */
#include "boxsim/BoxRoutes.hpp"

#include <boost/url/parse.hpp>

namespace boxsim {

namespace {

struct TPattern {
    std::vector<std::string_view> Segments; // "*" matches any one segment, which becomes the key
    http::verb Method;
    TRouteKind Kind;
};

// Built once, on the first call; the segment views point at string literals, so they stay valid.
const std::vector<TPattern>& Patterns() {
    static const std::vector<TPattern> patterns{
        {{"ela", "uploads"}, http::verb::post, TRouteKind::Upload},
        {{"ela", "uploads", "*", "status"}, http::verb::get, TRouteKind::UploadStatus},
        {{"ela", "downloads"}, http::verb::get, TRouteKind::DownloadList},
        {{"ela", "downloads", "*"}, http::verb::get, TRouteKind::Download},
        {{"ela", "downloads", "*", "status"}, http::verb::put, TRouteKind::DownloadStatus},
        {{"ela", "notifications"}, http::verb::get, TRouteKind::NotificationList},
        {{"system", "notifications"}, http::verb::get, TRouteKind::NotificationList},
        {{"ela", "notifications", "*", "status"}, http::verb::put, TRouteKind::NotificationStatus},
        {{"system", "notifications", "*", "status"}, http::verb::put, TRouteKind::NotificationStatus},
        {{"ela", "participants"}, http::verb::get, TRouteKind::Participants},
    };
    return patterns;
}

// The segment counts must be equal. A "*" takes any non-empty segment, and the last one matched
// becomes the key: "ela/uploads/T-1/status" gives key "T-1".
bool Matches(const TPattern& pattern, const std::vector<std::string>& segments, std::string& key) {
    if (pattern.Segments.size() != segments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (pattern.Segments[i] == "*") {
            if (segments[i].empty()) {
                return false;
            }
            key = segments[i];
        } else if (pattern.Segments[i] != segments[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::variant<TRoute, http::status> ResolveRoute(http::verb method, const std::vector<std::string>& segments) {
    // Copied so that the caller's segments stay as they are. Only one trailing empty segment is
    // dropped, so "ela/downloads/" resolves like "ela/downloads".
    std::vector<std::string> path = segments;
    if (!path.empty() && path.back().empty()) {
        path.pop_back();
    }
    bool pathKnown = false;
    for (const TPattern& pattern : Patterns()) {
        std::string key;
        if (!Matches(pattern, path, key)) {
            continue;
        }
        pathKnown = true;
        // A matching path with another method only marks the path as known; later patterns may
        // still match the method. A PUT on "ela/downloads/X" therefore ends in 405.
        if (pattern.Method == method) {
            // front() is safe here: every pattern has at least two segments, so an empty path
            // never matches one.
            const TNotificationList list =
                path.front() == "system" ? TNotificationList::System : TNotificationList::Ela;
            return TRoute{pattern.Kind, key, list};
        }
    }
    return pathKnown ? http::status::method_not_allowed : http::status::not_found;
}

// The prefix is compared on the encoded path, which excludes the query, so "?n=1" never reaches
// the segments.
std::optional<std::vector<std::string>> SegmentsBelow(std::string_view target, const std::string& basePath) {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url || url->encoded_path().substr(0, basePath.size()) != basePath) {
        return std::nullopt;
    }
    // Counting slashes gives the base's segment count plus one: "/md/" has 2.
    std::size_t baseSegments = 0;
    for (const char c : basePath) {
        baseSegments += c == '/' ? 1 : 0;
    }
    std::vector<std::string> segments;
    std::size_t index = 0;
    for (const std::string segment : url->segments()) {
        // With base "/md/", the target "/md/ela/uploads" gives "md" index 1, which is skipped, and
        // keeps "ela" and "uploads".
        if (++index >= baseSegments) {
            segments.push_back(segment);
        }
    }
    return segments;
}

const char* RouteName(TRouteKind kind) {
    switch (kind) {
    case TRouteKind::Upload:
        return "upload";
    case TRouteKind::UploadStatus:
        return "upload status";
    case TRouteKind::DownloadList:
        return "download list";
    case TRouteKind::Download:
        return "download";
    case TRouteKind::DownloadStatus:
        return "download status";
    case TRouteKind::NotificationList:
        return "notification list";
    case TRouteKind::NotificationStatus:
        return "notification status";
    case TRouteKind::Participants:
        return "participants";
    }
    // Reached only for a value outside the listed kinds.
    return "unknown";
}

} // namespace boxsim
