/*
 * Downloads the MediDataBox notifications at a path page by page, following each response's "next"
 * Link header. Each notification is logged as German text, at a log kind derived from its
 * severity, and is then marked fetched by a PUT to its own status path. The pages share one HTTP
 * session, while each status update opens its own. An abort ends a step silently; other errors are
 * logged, and stop paging only when they happen outside ProcessNotification.
 */
#include "box/_BoxProvider.hpp"
#include "host/core/Exception.hpp"
#include "host/core/ExceptionUtils.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/serialize.hpp>

namespace medidata {

namespace {

namespace json = boost::json;

// The German text of a member that holds texts by language; empty when there is none.
std::string GermanText(const json::object& notification, const char* member) {
    // Yields an empty string when the member is missing or not an object; a missing "de" entry is
    // left to SafeAsString.
    const json::value* texts = notification.if_contains(member);
    return texts && texts->is_object() ? host::TJSONUtils::SafeAsString(texts->as_object(), "de")
                                       : std::string();
}

// "ERROR" gives 1, "WARNING" gives 2, and any other value, a missing severity included, gives 0.
int LogKindOfSeverity(const std::string& severity) {
    if (severity == "ERROR") {
        return 1;
    }
    if (severity == "WARNING") {
        return 2;
    }
    return 0;
}

std::string NotificationText(const json::object& notification) {
    // Subject and message are always joined by a line break, even when both are empty. The
    // reference, reasons and solutions lines are added only when present.
    std::string text = GermanText(notification, "subject") + "\r\n" + GermanText(notification, "message");
    if (notification.contains("documentReference")) {
        text += "\r\nRechnungs-Nr: " + host::TJSONUtils::SafeAsString(notification, "documentReference");
    }
    if (const std::string reasons = GermanText(notification, "potentialReasons"); !reasons.empty()) {
        text += "\r\nVermutliche Ursache: " + reasons;
    }
    if (const std::string solutions = GermanText(notification, "possibleSolutions"); !solutions.empty()) {
        text += "\r\nPotentielle Lösung: " + solutions;
    }
    return text;
}

// The request path of the page a "next" link points to: our own notification path with the link's query.
std::string NextNotificationsPath(const std::string& path, const std::string& link) {
    // A link "list?offset=1000" gives APath + "/?offset=1000", while a link without '?' is
    // appended whole after the slash.
    const std::size_t query = link.find('?');
    return path + "/" + (query == std::string::npos ? link : link.substr(query));
}

} // namespace

void TMediDataBoxProviderComInstance::RetrieveNotifications(
    const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    try {
        // One page asks for up to 1000 notifications; an empty path returned for the next page
        // ends the loop.
        std::string requestPath = APath + "?limit=1000";
        const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
        while (!requestPath.empty()) {
            requestPath = WithRequestURL(*session, requestPath, [&] {
                const std::string answer = session->Get(requestPath);
                dmMediPortMain->CheckHTTPResponse(session->Response, answer);
                const json::value page = host::TJSONUtils::Parse(answer);
                if (page.is_array() && !page.as_array().empty()) {
                    if (ALogger) {
                        ALogger->Log("Downloading " + APath + " count " +
                                         std::to_string(page.as_array().size()) + " from MediDataBox",
                                     0, false, false);
                    }
                    for (const json::value& notification : page.as_array()) {
                        // Only objects and nulls are passed on, and other JSON kinds are skipped
                        // without a log; an answer that is no array logs nothing and just moves to
                        // the next link.
                        if (notification.is_object() || notification.is_null()) {
                            ProcessNotification(APath, ALogger, notification);
                        }
                    }
                }
                const std::string link =
                    host::THTTPUtils::GetHeaderLink(session->Response.RawHeaders, "next");
                const std::string next = link.empty() ? std::string() : NextNotificationsPath(APath, link);
                // A next page equal to the one just read would loop forever, so it ends the
                // retrieval with an error that gets logged.
                if (!next.empty() && next == requestPath) {
                    throw EMediPortException(
                        "The notification list names the page just read as its next page");
                }
                return next;
            });
        }
    } catch (const host::EAbort&) {
    } catch (const std::exception& error) {
        if (ALogger) {
            ALogger->Log(error.what(), 1, true, false);
        }
    }
}

void TMediDataBoxProviderComInstance::ProcessNotification(
    const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger,
    const json::value& ANotification) {
    // A null entry is logged at kind 1 and gets no status update, since it has no id.
    if (ANotification.is_null()) {
        if (ALogger) {
            ALogger->Log("Empty (null) message retreived. This is a MediDataBox bug.", 1, true, false);
        }
        return;
    }
    const json::object& notification = ANotification.as_object();
    if (ALogger) {
        ALogger->Log(NotificationText(notification),
                     LogKindOfSeverity(host::TJSONUtils::SafeAsString(notification, "severity")), true,
                     false);
    }
    try {
        // The id came from the network: as one path segment it cannot lead the request anywhere else.
        const std::string path =
            APath + "/" +
            host::THTTPUtils::EncodePathSegment(host::TJSONUtils::SafeAsString(notification, "id")) +
            "/status";
        // The body only sets notificationFetched to true, so the Box reports the notification as
        // fetched.
        host::TMemoryStream body(host::BytesOf(json::serialize(json::object{{"notificationFetched", true}})));
        const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
        WithRequestURL(*session, path, [&] {
            session->Request.ContentType = "application/json";
            session->Put(path, body);
            dmMediPortMain->CheckHTTPResponse(session->Response, std::string());
        });
    } catch (const host::EAbort&) {
    } catch (const std::exception& error) {
        if (ALogger) {
            ALogger->Log(error.what(), 1, true, false);
        } else {
            // Without a logger the error is shown to the user; being caught here, a failed status
            // update does not stop the remaining notifications.
            host::TTesselExceptionUtils::Show(error);
        }
    }
}

} // namespace medidata
