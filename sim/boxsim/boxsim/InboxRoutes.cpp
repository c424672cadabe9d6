/*
 * Serves the Box's inbox routes: unconfirmed downloads, a download's XML, download confirmation,
 * paged notification lists with fetched marks, and the paged participant directory. Handlers read
 * and change FState and call Changed() after each successful change. A refusal is thrown as
 * std::invalid_argument, caught in the handler, and answered with 400. An unknown reference is
 * answered with 404.
 */
#include "boxsim/Answers.hpp"
#include "boxsim/BoxService.hpp"
#include "boxsim/Paging.hpp"

#include <stdexcept>

namespace boxsim {

namespace json = boost::json;

namespace {

// A list entry carries the reference, creation time, sender and document reference, but not the
// document itself.
json::object DownloadEntry(const TDownload& download) {
    return {{"transmissionReference", download.Reference},
            {"created", download.Created},
            {"senderGln", download.SenderGln},
            {"documentReference", download.DocumentReference}};
}

// Status changes carry one JSON object; anything else is the client's mistake.
json::object ReadStatusBody(const TRequest& request) {
    // Parses with an error code instead of exceptions, so malformed JSON and a top level that is
    // not an object both become the same invalid_argument.
    json::error_code error;
    json::value parsed = json::parse(request.body(), error);
    if (error || !parsed.is_object()) {
        throw std::invalid_argument("the body must be a JSON object");
    }
    return std::move(parsed.as_object());
}

// Gives the path segment used in next-page links. Any list other than Ela maps to "system".
const char* ListName(TNotificationList list) {
    return list == TNotificationList::Ela ? "ela" : "system";
}

} // namespace

TResponse TBoxService::HandleDownloadList(const TRequest& request) const {
    json::array entries;
    for (const TDownload& download : FState.Downloads()) {
        // Confirmed downloads are left out, and the list is not paged.
        if (!download.Confirmed) {
            entries.push_back(DownloadEntry(download));
        }
    }
    return JsonAnswerTo(request, http::status::ok, entries);
}

TResponse TBoxService::HandleDownload(const TRequest& request, const std::string& reference) const {
    const TDownload* download = FState.FindDownload(reference);
    if (!download) {
        return ErrorAnswerTo(request, http::status::not_found, "unknown transmission reference " + reference,
                             "No such document.");
    }
    // The document goes out as raw XML rather than JSON, so the answer is built here instead of
    // through JsonAnswerTo. prepare_payload sets Content-Length from the body.
    TResponse response{http::status::ok, request.version()};
    response.set(http::field::server, "medidata-boxsim");
    response.set(http::field::content_type, "application/xml");
    response.body() = download->Document;
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

TResponse TBoxService::HandleDownloadStatus(const TRequest& request, const std::string& reference) {
    try {
        const json::object body = ReadStatusBody(request);
        const json::value* status = body.if_contains("status");
        // Only the exact string "CONFIRMED" is accepted. A missing member, another type or another
        // value is refused before the state is touched.
        if (!status || !status->is_string() || status->as_string() != "CONFIRMED") {
            throw std::invalid_argument("\"status\" must be \"CONFIRMED\"");
        }
    } catch (const std::invalid_argument& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(),
                             "The confirmation was refused.");
    }
    // The body is validated before the lookup, so a bad body on an unknown reference gives 400,
    // not 404.
    if (!FState.ConfirmDownload(reference)) {
        return ErrorAnswerTo(request, http::status::not_found, "unknown transmission reference " + reference,
                             "No such document.");
    }
    Changed();
    return JsonAnswerTo(request, http::status::ok,
                        json::object{{"transmissionReference", reference}, {"status", "CONFIRMED"}});
}

TResponse TBoxService::HandleNotificationList(const TRequest& request, TNotificationList list) const {
    // Paged after the last notification seen, marking entries while paging skips none. Paged by offset over
    // the entries not marked yet, as some servers do, every entry marked moves the rest forward.
    const bool byOffset = FOptions.Faults.NotificationsDropMarked;
    // The query parameter is named after the mode. "after" carries the Sequence of the last entry
    // seen, and "offset" carries a count of entries to skip.
    const std::string cursorName = byOffset ? "offset" : "after";
    TPageRequest page;
    try {
        page = ReadPageRequest(request.target(), cursorName);
    } catch (const std::invalid_argument& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(), "Invalid paging.");
    }
    bool more = false;
    const std::vector<const TNotification*> entries =
        byOffset ? FState.NotificationsFrom(list, page.Cursor, page.Limit, more)
                 : FState.NotificationPage(list, page.Cursor, page.Limit, more);
    json::array notifications;
    for (const TNotification* notification : entries) {
        notifications.push_back(notification->Record);
    }
    TResponse response = JsonAnswerTo(request, http::status::ok, notifications);
    if (more) {
        // By offset, the next cursor advances by the page's size, e.g. offset 20 with 10 entries
        // gives 30. Otherwise it is the Sequence of the page's last entry.
        const std::uint64_t next = byOffset ? page.Cursor + entries.size() : entries.back()->Sequence;
        response.set(http::field::link,
                     NextPageLink(ListUrl({ListName(list), "notifications"}), page.Limit, cursorName, next));
    }
    return response;
}

TResponse TBoxService::HandleNotificationStatus(const TRequest& request, TNotificationList list,
                                                const std::string& id) {
    try {
        const json::object body = ReadStatusBody(request);
        const json::value* fetched = body.if_contains("notificationFetched");
        // The only accepted change is notificationFetched set to true. false or a non-boolean
        // value is refused.
        if (!fetched || !fetched->is_bool() || !fetched->as_bool()) {
            throw std::invalid_argument("\"notificationFetched\" must be true");
        }
    } catch (const std::invalid_argument& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(),
                             "The status change was refused.");
    }
    // Marking a notification as fetched goes through RemoveNotification. An id that is not found
    // in that list gives 404.
    if (!FState.RemoveNotification(list, id)) {
        return ErrorAnswerTo(request, http::status::not_found, "unknown notification " + id,
                             "No such notification.");
    }
    Changed();
    return JsonAnswerTo(request, http::status::ok, json::object{{"id", id}, {"notificationFetched", true}});
}

TResponse TBoxService::HandleParticipants(const TRequest& request) const {
    // A configured FailParticipants value is sent as the HTTP status itself, e.g. 503, before the
    // paging is read. A value of 0 serves the directory.
    if (const unsigned failure = FOptions.Faults.FailParticipants) {
        return ErrorAnswerTo(request, static_cast<http::status>(failure), "the directory is out of reach",
                             "The participant directory is not available.");
    }
    TPageRequest page;
    try {
        page = ReadPageRequest(request.target(), "offset");
    } catch (const std::invalid_argument& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(), "Invalid paging.");
    }
    json::array participants;
    std::uint64_t position = page.Cursor;
    // Copies at most page.Limit records, starting at the offset. An offset past the end gives an
    // empty page without error.
    for (; position < FParticipants.Size() && participants.size() < page.Limit; ++position) {
        participants.push_back(FParticipants.At(position).Record);
    }
    TResponse response = JsonAnswerTo(request, http::status::ok, participants);
    // The Link header is set only when records remain after the page. Its offset is then position,
    // e.g. offset 0, limit 50 and 120 participants give 50.
    if (position < FParticipants.Size()) {
        response.set(http::field::link,
                     NextPageLink(ListUrl({"ela", "participants"}), page.Limit, "offset", position));
    }
    return response;
}

} // namespace boxsim
