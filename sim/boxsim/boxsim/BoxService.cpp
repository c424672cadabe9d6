/*
 * Decides on each request head before its body is read, then carries out the requests it accepted.
 * CheckHead tests in a fixed order: client certificate and credentials, then the base path, then
 * the route, then the content type the route needs. The first refusal found is the answer. Handle
 * resolves the route again from the same head, counts the request in the state and passes it to
 * the handler for its route kind. Changed forwards to the callback set with OnChange, and ListUrl
 * builds absolute addresses from the origin set with SetOrigin.
 */
#include "boxsim/BoxService.hpp"

#include "boxsim/Answers.hpp"
#include "boxsim/Multipart.hpp"

namespace boxsim {

// The service keeps references to the options and the state, so both must outlive it; the
// credentials are built here from the options' user name, password and client id.
TBoxService::TBoxService(const TServeOptions& options, simcommon::TParticipantDirectory participants,
                         TBoxState& state)
    : FOptions(options), FParticipants(std::move(participants)), FState(state),
      FCredentials(options.Username, options.Password, options.ClientId) {}

// With no callback registered, a change is simply not reported.
void TBoxService::Changed() {
    if (FOnChange) {
        FOnChange();
    }
}

// Returns nothing when the request may go on, else the refusal. A missing verified certificate
// gives 403 before the password is looked at. Wrong Basic credentials give 401 with the
// WWW-Authenticate challenge that HTTP expects on 401. An unregistered client id gives 403.
std::optional<TResponse> TBoxService::CheckCredentials(const TRequestHead& head, bool verifiedPeer) const {
    if (!verifiedPeer) {
        return ErrorAnswerTo(head, http::status::forbidden, "no client certificate",
                             "A client certificate issued for this MediData Box is required.");
    }
    if (!FCredentials.AuthorizationMatches(head[http::field::authorization])) {
        TResponse answer = ErrorAnswerTo(head, http::status::unauthorized, "authentication failed",
                                         "User name or password is wrong.");
        answer.set(http::field::www_authenticate, "Basic realm=\"MediData Box\"");
        return answer;
    }
    // Two client ids would leave it open which one counts, so only exactly one passes.
    if (head.count("X-CLIENT-ID") != 1 || !FCredentials.ClientIdMatches(head["X-CLIENT-ID"])) {
        return ErrorAnswerTo(head, http::status::forbidden, "unknown X-CLIENT-ID",
                             "The client id is not registered for this account.");
    }
    return std::nullopt;
}

// The same credential and client-id tests as CheckCredentials, without the certificate, answered
// as a plain yes or no.
bool TBoxService::Accepts(const TRequestHead& head) const {
    return FCredentials.AuthorizationMatches(head[http::field::authorization]) &&
           head.count("X-CLIENT-ID") == 1 && FCredentials.ClientIdMatches(head["X-CLIENT-ID"]);
}

// Only upload and status-change routes are tested here; every other route passes whatever
// Content-Type it carries.
std::optional<TResponse> TBoxService::CheckContentType(const TRequestHead& head, const TRoute& route) const {
    const std::string_view contentType = head[http::field::content_type];
    if (route.Kind == TRouteKind::Upload && !FormDataBoundary(contentType)) {
        return ErrorAnswerTo(head, http::status::unsupported_media_type,
                             "multipart/form-data with a boundary expected",
                             "The upload is not a form-data request.");
    }
    const bool statusChange =
        route.Kind == TRouteKind::DownloadStatus || route.Kind == TRouteKind::NotificationStatus;
    // Parameters after ';' are cut off before the compare, so "application/json; charset=utf-8"
    // passes. The compare itself is exact and case-sensitive, and a header without ';' is compared
    // whole.
    if (statusChange && contentType.substr(0, contentType.find(';')) != "application/json") {
        return ErrorAnswerTo(head, http::status::unsupported_media_type, "application/json expected",
                             "The status change is not a JSON request.");
    }
    return std::nullopt;
}

std::optional<TResponse> TBoxService::CheckHead(const TRequestHead& head, bool verifiedPeer) {
    // Credentials come before routing, so a client that fails them learns nothing about which
    // addresses exist.
    if (auto refusal = CheckCredentials(head, verifiedPeer)) {
        return refusal;
    }
    const auto segments = SegmentsBelow(head.target(), FOptions.BasePath);
    if (!segments) {
        return ErrorAnswerTo(head, http::status::not_found, "outside the service base path",
                             "Unknown address.");
    }
    const auto route = ResolveRoute(head.method(), *segments);
    // When no route fits, ResolveRoute answers with a status of its own choosing, and that status
    // is sent as it is.
    if (const auto* status = std::get_if<http::status>(&route)) {
        return ErrorAnswerTo(head, *status,
                             "no such operation: " + std::string(head.method_string()) + " " +
                                 std::string(head.target()),
                             "Unknown address.");
    }
    return CheckContentType(head, std::get<TRoute>(route));
}

TResponse TBoxService::Handle(TRequest&& request) {
    // CheckHead already accepted this head, so the route resolves.
    const TRoute route =
        std::get<TRoute>(ResolveRoute(request.method(), *SegmentsBelow(request.target(), FOptions.BasePath)));
    // Counted before dispatch, so requests that the route handler itself refuses are counted too.
    // Heads refused in CheckHead never reach this line and are not counted.
    FState.CountRequest(RouteName(route.Kind));
    switch (route.Kind) {
    case TRouteKind::Upload:
        return HandleUpload(request);
    case TRouteKind::UploadStatus:
        return HandleUploadStatus(request, route.Key);
    case TRouteKind::DownloadList:
        return HandleDownloadList(request);
    case TRouteKind::Download:
        return HandleDownload(request, route.Key);
    case TRouteKind::DownloadStatus:
        return HandleDownloadStatus(request, route.Key);
    case TRouteKind::NotificationList:
        return HandleNotificationList(request, route.List);
    case TRouteKind::NotificationStatus:
        return HandleNotificationStatus(request, route.List, route.Key);
    case TRouteKind::Participants:
        return HandleParticipants(request);
    }
    // Reached only for a route kind outside the cases above.
    return ErrorAnswerTo(request, http::status::not_found, "no such operation", "Unknown address.");
}

std::string TBoxService::ListUrl(const std::vector<std::string>& path) const {
    std::string url = FOrigin + FOptions.BasePath;
    for (std::size_t i = 0; i < path.size(); ++i) {
        url += (i ? "/" : "") + path[i];
    }
    return url;
}

} // namespace boxsim
