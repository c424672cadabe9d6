/*
 * Matches a request's method and path against the route table. Both are split into non-empty
 * segments. A pattern matches a path with the same number of segments whose segments are equal,
 * except that "{id}" takes a positive decimal number.
 */
#include "WebRouting.hpp"

#include <algorithm>
#include <charconv>

namespace hostapp {

namespace {

constexpr std::string_view IdSegment = "{id}";

std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        // For "/outgoing/12/", the segments are "outgoing" and "12". The views point into `path`,
        // which must outlive the result.
        const std::size_t end = std::min(path.find('/'), path.size());
        if (end > 0) {
            segments.push_back(path.substr(0, end));
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return segments;
}

// An item's id as a path names it: digits only, above zero.
std::optional<std::int64_t> ItemId(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Rejects "12a" (not every character used), "0" and "-3" (not above zero), and numbers too big
    // for int64.
    if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

// The id the path names where the pattern says "{id}" (0 when it says none); nothing when they differ.
std::optional<std::int64_t> Matches(const std::vector<std::string_view>& pattern,
                                    const std::vector<std::string_view>& path) {
    if (pattern.size() != path.size()) {
        return std::nullopt;
    }
    std::int64_t id = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != IdSegment) {
            if (pattern[i] != path[i]) {
                return std::nullopt;
            }
        } else if (const auto named = ItemId(path[i])) {
            id = *named;
        } else {
            return std::nullopt;
        }
    }
    return id;
}

} // namespace

TRouteMatch MatchRoute(std::span<const TRoute> routes, std::string_view method, std::string_view path) {
    const std::vector<std::string_view> asked = Segments(path);
    TRouteMatch match;
    for (const TRoute& route : routes) {
        const auto id = Matches(Segments(route.Pattern), asked);
        if (!id) {
            continue;
        }
        match.Methods.push_back(route.Method);
        // The first route in table order with the request's method wins. Methods gathers the
        // method of every route whose path matches, the winner's included.
        if (route.Method == method && !match.Route) {
            match.Route = &route;
            match.Id = *id;
        }
    }
    return match;
}

} // namespace hostapp
