/*
 * Serves a second port through which tests inspect and steer the account state held by the box
 * service. CheckHead only resolves the method and path, with no credential check, and refuses
 * unknown ones with 404; Handle resolves them again and calls the operation. SetUploadStatus,
 * FileNotification, Reset and the plain branch of FileDownload call the box service's Changed
 * afterwards. Any std::exception an operation throws, such as for a malformed body, becomes a 400
 * answer carrying the exception's text.
 */
#include "boxsim/ControlService.hpp"

#include "boxsim/Answers.hpp"
#include "boxsim/Base64.hpp"
#include "simcommon/TimeText.hpp"

#include <boost/url/parse.hpp>
#include <stdexcept>

namespace boxsim {

namespace json = boost::json;

namespace {

// One value per control operation; ResolveControl picks it from the method and the path.
enum class TControlRoute {
    Uploads,
    UploadsByDocument,
    UploadStatus,
    DownloadList,
    Downloads,
    Notifications,
    Requests,
    Reset
};

// Reference is filled only for UploadStatus, from the middle path segment.
struct TControlTarget {
    TControlRoute Route;
    std::string Reference;
};

// The target is split into its decoded path segments, and the query plays no part. Each pattern
// must match their count and names, with "*" matching any one segment, before the method is
// compared, so a known path with the wrong method gets 404. Example: PUT /uploads/ELA-1/status
// gives UploadStatus with reference "ELA-1". A target that cannot be parsed gives 400.
std::variant<TControlTarget, http::status> ResolveControl(http::verb method, std::string_view target) {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        return http::status::bad_request;
    }
    std::vector<std::string> path(url->segments().begin(), url->segments().end());
    const auto is = [&](std::initializer_list<std::string_view> names, http::verb expected) {
        if (path.size() != names.size()) {
            return false;
        }
        std::size_t i = 0;
        for (const std::string_view name : names) {
            if (name != "*" && name != path[i]) {
                return false;
            }
            ++i;
        }
        return method == expected;
    };
    if (is({"uploads"}, http::verb::get)) {
        return TControlTarget{TControlRoute::Uploads, {}};
    }
    if (is({"uploads", "by-document"}, http::verb::get)) {
        return TControlTarget{TControlRoute::UploadsByDocument, {}};
    }
    if (is({"uploads", "*", "status"}, http::verb::put)) {
        return TControlTarget{TControlRoute::UploadStatus, path[1]};
    }
    if (is({"requests"}, http::verb::get)) {
        return TControlTarget{TControlRoute::Requests, {}};
    }
    if (is({"downloads"}, http::verb::get)) {
        return TControlTarget{TControlRoute::DownloadList, {}};
    }
    if (is({"downloads"}, http::verb::post)) {
        return TControlTarget{TControlRoute::Downloads, {}};
    }
    if (is({"notifications"}, http::verb::post)) {
        return TControlTarget{TControlRoute::Notifications, {}};
    }
    if (is({"reset"}, http::verb::post)) {
        return TControlTarget{TControlRoute::Reset, {}};
    }
    return http::status::not_found;
}

// Any body that is not valid JSON or not an object throws, and Handle answers that with 400.
json::object ReadObject(const TRequest& request) {
    json::error_code error;
    json::value parsed = json::parse(request.body(), error);
    if (error || !parsed.is_object()) {
        throw std::invalid_argument("the body must be a JSON object");
    }
    return std::move(parsed.as_object());
}

// A missing key and a non-string value both throw.
std::string RequireText(const json::object& body, const char* key) {
    const json::value* value = body.if_contains(key);
    if (!value || !value->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    }
    return std::string(value->as_string());
}

json::object DescribeUpload(const TUpload& upload) {
    json::array problems;
    for (const std::string& problem : upload.Problems) {
        problems.emplace_back(problem);
    }
    return {{"transmissionReference", upload.Reference},
            {"status", StatusText(upload.Status)},
            {"created", upload.Created},
            {"modified", upload.Modified},
            {"info", upload.Info},
            {"invoice", Base64(upload.Invoice)},
            {"problems", std::move(problems)}};
}

} // namespace

// The peer flag is ignored and no credentials are checked: any head whose method and path resolve
// may go on.
std::optional<TResponse> TControlService::CheckHead(const TRequestHead& head, bool) {
    const auto target = ResolveControl(head.method(), head.target());
    if (const auto* status = std::get_if<http::status>(&target)) {
        return ErrorAnswerTo(head, *status, "no such control operation", "Unknown address.");
    }
    return std::nullopt;
}

TResponse TControlService::Handle(TRequest&& request) {
    // CheckHead accepted this head, so the variant holds a target.
    const TControlTarget target =
        std::get<TControlTarget>(ResolveControl(request.method(), request.target()));
    // Exceptions from reading bodies and from JSON access inside the operations are turned into
    // 400 answers here, for every std::exception type.
    try {
        switch (target.Route) {
        case TControlRoute::Uploads:
            return ListUploads(request);
        case TControlRoute::UploadsByDocument:
            return CountUploadsByDocument(request);
        case TControlRoute::UploadStatus:
            return SetUploadStatus(request, target.Reference);
        case TControlRoute::DownloadList:
            return ListDownloads(request);
        case TControlRoute::Downloads:
            return FileDownload(request);
        case TControlRoute::Notifications:
            return FileNotification(request);
        case TControlRoute::Requests:
            return CountRequests(request);
        case TControlRoute::Reset:
            return Reset(request);
        }
    } catch (const std::exception& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(), "Refused.");
    }
    // Reached only for a route value outside the cases above.
    return ErrorAnswerTo(request, http::status::not_found, "no such control operation", "Unknown address.");
}

// Lists every upload in filing order, with the full invoice as base64.
TResponse TControlService::ListUploads(const TRequest& request) const {
    json::array uploads;
    for (const TUpload& upload : FBox.State().Uploads()) {
        uploads.push_back(DescribeUpload(upload));
    }
    return JsonAnswerTo(request, http::status::ok, uploads);
}

// Groups uploads by the documentReference in their info. Example: uploads r1 and r2 for "D1" and
// r3 for "D2" give {"D1":{"count":2,"transmissionReferences":["r1","r2"]},"D2":{"count":1,...}}.
// An upload whose info lacks a text documentReference makes at() or as_string() throw, which is
// answered with 400.
TResponse TControlService::CountUploadsByDocument(const TRequest& request) const {
    json::object documents;
    for (const TUpload& upload : FBox.State().Uploads()) {
        const std::string reference(upload.Info.at("documentReference").as_string());
        json::value& document = documents[reference];
        // Indexing an absent key creates a null value, which marks the first upload seen for that
        // document.
        if (document.is_null()) {
            document = json::object{{"count", 0}, {"transmissionReferences", json::array{}}};
        }
        document.at("count") = document.at("count").as_int64() + 1;
        document.at("transmissionReferences").as_array().emplace_back(upload.Reference);
    }
    return JsonAnswerTo(request, http::status::ok, documents);
}

TResponse TControlService::SetUploadStatus(const TRequest& request, const std::string& reference) {
    // The upload is looked up before the body is read, so an unknown reference gives 404 even when
    // the body is malformed.
    TUpload* upload = FBox.State().FindUpload(reference);
    if (!upload) {
        return ErrorAnswerTo(request, http::status::not_found, "unknown upload " + reference,
                             "No such upload.");
    }
    const auto status = StatusFromText(RequireText(ReadObject(request), "status"));
    if (!status) {
        throw std::invalid_argument("\"status\" must be PROCESSING, DONE or ERROR");
    }
    upload->Status = *status;
    // Clearing PollsLeft makes the next status query report the set status at once, instead of
    // answering PROCESSING first.
    upload->PollsLeft = 0;
    upload->Modified = simcommon::IsoNow();
    FBox.Changed();
    return JsonAnswerTo(request, http::status::ok, DescribeUpload(*upload));
}

// Lists every download, confirmed ones included, without the document contents.
TResponse TControlService::ListDownloads(const TRequest& request) const {
    json::array downloads;
    for (const TDownload& download : FBox.State().Downloads()) {
        downloads.push_back(json::object{{"transmissionReference", download.Reference},
                                         {"documentReference", download.DocumentReference},
                                         {"senderGln", download.SenderGln},
                                         {"confirmed", download.Confirmed}});
    }
    return JsonAnswerTo(request, http::status::ok, downloads);
}

// One key per operation name, with the counts the box service recorded as it handled requests.
TResponse TControlService::CountRequests(const TRequest& request) const {
    json::object counts;
    for (const auto& [operation, count] : FBox.State().RequestCounts()) {
        counts[operation] = count;
    }
    return JsonAnswerTo(request, http::status::ok, counts);
}

TResponse TControlService::FileDownload(const TRequest& request) {
    const json::object body = ReadObject(request);
    // With "upload", the document filed is that upload's invoice response. "answer" defaults to
    // "accepted", and its text is turned into an answer by AnswerFromText.
    if (body.contains("upload")) {
        const TUpload* upload = FBox.State().FindUpload(RequireText(body, "upload"));
        if (!upload) {
            return ErrorAnswerTo(request, http::status::not_found, "unknown upload", "No such upload.");
        }
        const simcommon::TAnswer answer =
            simcommon::AnswerFromText(body.contains("answer") ? RequireText(body, "answer") : "accepted");
        const TDownload& filed = FBox.FileInvoiceResponse(*upload, answer);
        return JsonAnswerTo(request, http::status::created,
                            json::object{{"transmissionReference", filed.Reference}});
    }
    // Otherwise all three texts are required. The document is stored as sent, without base64
    // decoding, and starts unconfirmed with a fresh reference and the current time.
    TDownload download{NewTransmissionReference(), simcommon::IsoNow(), RequireText(body, "senderGln"),
                       RequireText(body, "documentReference"), RequireText(body, "document")};
    const TDownload& filed = FBox.State().AddDownload(std::move(download));
    FBox.Changed();
    return JsonAnswerTo(request, http::status::created,
                        json::object{{"transmissionReference", filed.Reference}});
}

TResponse TControlService::FileNotification(const TRequest& request) {
    json::object record = ReadObject(request);
    // "list" defaults to ela and must be exactly ela or system.
    const std::string list = record.contains("list") ? RequireText(record, "list") : "ela";
    if (list != "ela" && list != "system") {
        throw std::invalid_argument("\"list\" must be ela or system");
    }
    // The list selector is removed so that it is not served as part of the notification.
    record.erase("list");
    if (!record.contains("severity")) {
        record["severity"] = "INFO";
    }
    // The returned record carries the "id" that AddNotification assigned, which replaces any id
    // sent in the body.
    const TNotification& filed = FBox.State().AddNotification(
        list == "ela" ? TNotificationList::Ela : TNotificationList::System, record);
    FBox.Changed();
    return JsonAnswerTo(request, http::status::created, filed.Record);
}

// Clears the whole state and reports the change, so the change callback sees the emptied state.
// Notification ids keep counting from where they were.
TResponse TControlService::Reset(const TRequest& request) {
    FBox.State().Reset();
    FBox.Changed();
    return JsonAnswerTo(request, http::status::ok, json::object{{"reset", true}});
}

} // namespace boxsim
