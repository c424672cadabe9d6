/*
 * Turns the account state into one JSON object and back, with one helper pair per record type.
 * Invoice and document bytes are stored as base64 text. Restore empties the state first and then
 * re-adds uploads and downloads through the public adders, so the reference index is rebuilt
 * rather than stored. Request counts are neither saved nor restored.
 */
#include "boxsim/Base64.hpp"
#include "boxsim/BoxState.hpp"

namespace boxsim {

namespace json = boost::json;

namespace {

// Throws when the key is missing or its value is not a string.
std::string Text(const json::object& object, const char* key) {
    return json::value_to<std::string>(object.at(key));
}

json::object SaveUpload(const TUpload& upload) {
    return {{"reference", upload.Reference},     {"info", upload.Info},
            {"invoice", Base64(upload.Invoice)}, {"created", upload.Created},
            {"modified", upload.Modified},       {"status", StatusText(upload.Status)},
            {"pollsLeft", upload.PollsLeft},     {"problems", json::value_from(upload.Problems)}};
}

// Every key is required; a missing or ill-typed one throws and stops the whole restore.
TUpload RestoreUpload(const json::object& saved) {
    TUpload upload;
    upload.Reference = Text(saved, "reference");
    upload.Info = saved.at("info").as_object();
    upload.Invoice = FromBase64(Text(saved, "invoice"));
    upload.Created = Text(saved, "created");
    upload.Modified = Text(saved, "modified");
    // An unknown status text is taken as Error rather than refused.
    upload.Status = StatusFromText(Text(saved, "status")).value_or(TUploadStatus::Error);
    upload.PollsLeft = json::value_to<unsigned>(saved.at("pollsLeft"));
    upload.Problems = json::value_to<std::vector<std::string>>(saved.at("problems"));
    return upload;
}

json::object SaveDownload(const TDownload& download) {
    return {{"reference", download.Reference},       {"created", download.Created},
            {"senderGln", download.SenderGln},       {"documentReference", download.DocumentReference},
            {"document", Base64(download.Document)}, {"confirmed", download.Confirmed}};
}

TDownload RestoreDownload(const json::object& saved) {
    // Only "confirmed" is optional: when it is absent or not a boolean, the document counts as
    // unconfirmed.
    const json::value* confirmed = saved.if_contains("confirmed");
    return {Text(saved, "reference"),
            Text(saved, "created"),
            Text(saved, "senderGln"),
            Text(saved, "documentReference"),
            FromBase64(Text(saved, "document")),
            confirmed != nullptr && confirmed->is_bool() && confirmed->as_bool()};
}

// Entries are written in map order, so oldest first, and each record already holds its "id".
json::array SaveNotifications(const std::map<std::uint64_t, TNotification>& list) {
    json::array saved;
    for (const auto& [sequence, notification] : list) {
        saved.push_back(json::object{{"sequence", sequence}, {"record", notification.Record}});
    }
    return saved;
}

void RestoreNotifications(const json::array& saved, std::map<std::uint64_t, TNotification>& list) {
    for (const json::value& entry : saved) {
        const auto sequence = json::value_to<std::uint64_t>(entry.at("sequence"));
        // The record is taken as saved, "id" included, without checking it against the sequence.
        list[sequence] = TNotification{sequence, entry.at("record").as_object()};
    }
}

} // namespace

json::object TBoxState::Save() const {
    json::array uploads;
    for (const TUpload& upload : FUploads) {
        uploads.push_back(SaveUpload(upload));
    }
    json::array downloads;
    for (const TDownload& download : FDownloads) {
        downloads.push_back(SaveDownload(download));
    }
    // nextSequence is saved so that ids keep rising after a restore rather than starting again.
    return {{"uploads", std::move(uploads)},
            {"downloads", std::move(downloads)},
            {"elaNotifications", SaveNotifications(FNotifications[0])},
            {"systemNotifications", SaveNotifications(FNotifications[1])},
            {"nextSequence", FNextSequence}};
}

void TBoxState::Restore(const json::object& saved) {
    // Reset runs first, so an exception from malformed input leaves the state emptied and refilled
    // only up to the failing entry.
    Reset();
    for (const json::value& upload : saved.at("uploads").as_array()) {
        AddUpload(RestoreUpload(upload.as_object()));
    }
    for (const json::value& download : saved.at("downloads").as_array()) {
        AddDownload(RestoreDownload(download.as_object()));
    }
    RestoreNotifications(saved.at("elaNotifications").as_array(), FNotifications[0]);
    RestoreNotifications(saved.at("systemNotifications").as_array(), FNotifications[1]);
    // Set after the lists, replacing the counter value that Reset left in place.
    FNextSequence = json::value_to<std::uint64_t>(saved.at("nextSequence"));
}

} // namespace boxsim
