#include "box/_BoxProvider.hpp"
#include "host/core/Exception.hpp"
#include "host/core/ExceptionUtils.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/object.hpp>
#include <set>
#include <vector>

namespace medidata {

namespace {

namespace json = boost::json;

// The German text of a member that holds texts by language; empty when there is none.
std::string GermanText(const json::object& notification, const char* member) {
    const json::value* texts = notification.if_contains(member);
    return texts && texts->is_object() ? host::TJSONUtils::SafeAsString(texts->as_object(), "de")
                                       : std::string();
}

int LogKindOfSeverity(const std::string& severity) {
    if (severity == "ERROR") {
        return host::elkError;
    }
    if (severity == "WARNING") {
        return host::elkWarning;
    }
    return host::elkInformation;
}

std::string NotificationText(const json::object& notification) {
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
    const std::size_t query = link.find('?');
    return path + "/" + (query == std::string::npos ? link : link.substr(query));
}

// Whether the notification's id was not listed before in this retrieval; a notification without id counts as
// new.
bool IsFirstListing(const json::value& notification, std::set<std::string>& ids) {
    const std::string id = host::TJSONUtils::SafeAsString(notification.as_object(), "id");
    return id.empty() || ids.insert(id).second;
}

} // namespace

void TMediDataBoxProviderComInstance::RetrieveNotifications(
    const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    try {
        const std::vector<json::value> offered = ReadNotificationPages(APath, ALogger);
        if (!offered.empty() && ALogger) {
            ALogger->Log("Downloading " + APath + " count " + std::to_string(offered.size()) +
                             " from MediDataBox",
                         host::elkInformation, false, false);
        }
        for (const json::value& notification : offered) {
            ProcessNotification(APath, ALogger, notification);
        }
    } catch (const host::EAbort&) {
    } catch (const std::exception& error) {
        if (ALogger) {
            ALogger->Log(error.what(), host::elkError, true, false);
        }
    }
}

// Every page is read before any notification is marked: a Box that drops marked entries from its list would
// otherwise shift the later pages of an offset-paged list, and the shifted entries would be missed. A
// notification listed twice is taken once.
std::vector<json::value> TMediDataBoxProviderComInstance::ReadNotificationPages(
    const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    std::vector<json::value> offered;
    std::set<std::string> ids;
    std::string requestPath = APath + "?limit=1000";
    const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
    for (int pages = 0; !requestPath.empty(); ++pages) {
        if (pages == MaxListPages) {
            throw EMediPortException("The notification list " + APath + " has more than " +
                                     std::to_string(MaxListPages) +
                                     " pages; none of it was taken in. Ask MediData to look into the list.");
        }
        const auto page = session->GetBoxJSONOrLog(requestPath, ALogger);
        for (const json::value& notification : page && page->is_array() ? page->as_array() : json::array()) {
            if (notification.is_null() || (notification.is_object() && IsFirstListing(notification, ids))) {
                offered.push_back(notification);
            }
        }
        const std::string link = host::THTTPUtils::GetHeaderLink(session->Response.RawHeaders, "next");
        const std::string next = link.empty() ? std::string() : NextNotificationsPath(APath, link);
        if (!next.empty() && next == requestPath) {
            throw EMediPortException(
                "The notification list names the page just read as its next page\r\nURL: " +
                session->BaseURL() + requestPath);
        }
        requestPath = next;
    }
    return offered;
}

void TMediDataBoxProviderComInstance::ProcessNotification(
    const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger,
    const json::value& ANotification) {
    if (ANotification.is_null()) {
        if (ALogger) {
            ALogger->Log("Empty (null) message retreived. This is a MediDataBox bug.", host::elkError, true,
                         false);
        }
        return;
    }
    const json::object& notification = ANotification.as_object();
    const std::string id = host::TJSONUtils::SafeAsString(notification, "id");
    if (ALogger) {
        // Logged once under its id: a notification whose marking failed is offered again, and is then only
        // marked.
        const std::string text = NotificationText(notification);
        const int kind = LogKindOfSeverity(host::TJSONUtils::SafeAsString(notification, "severity"));
        if (id.empty()) {
            ALogger->Log(text, kind, true, false);
        } else {
            ALogger->LogOnce(APath + "/" + id, text, kind, true, false);
        }
    }
    try {
        // The id came from the network: as one path segment it cannot lead the request anywhere else.
        CreateMediDataHTTP()->PutBoxJSON(APath + "/" + host::THTTPUtils::EncodePathSegment(id) + "/status",
                                         json::object{{"notificationFetched", true}});
    } catch (const host::EAbort&) {
    } catch (const std::exception& error) {
        if (ALogger) {
            ALogger->Log(error.what(), host::elkError, true, false);
        } else {
            host::TTesselExceptionUtils::Show(error);
        }
    }
}

} // namespace medidata
