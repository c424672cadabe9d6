/*
 * Implements the upload routes of TBoxService. HandleUpload counts each request and can fail it on
 * purpose, and TakeUpload validates the multipart form and stores the upload. HandleUploadStatus
 * advances processing one poll at a time until FinishProcessing settles the upload and files the
 * notification or answer that follows. Validation failures are thrown as invalid_argument and
 * turned into a 400.
 */
#include "boxsim/Answers.hpp"
#include "boxsim/BoxService.hpp"
#include "boxsim/Multipart.hpp"
#include "simcommon/TimeText.hpp"

#include <algorithm>
#include <stdexcept>

namespace boxsim {

namespace json = boost::json;

namespace {

const TFormPart& RequirePart(const std::vector<TFormPart>& parts, const std::string& name) {
    // The first part with a matching name wins; later duplicates are ignored.
    for (const TFormPart& part : parts) {
        if (part.Name == name) {
            return part;
        }
    }
    throw std::invalid_argument("the form part \"" + name + "\" is missing");
}

std::string RequireText(const json::object& info, const char* key) {
    const json::value* value = info.if_contains(key);
    if (!value || !value->is_string() || value->as_string().empty()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a non-empty text");
    }
    return std::string(value->as_string());
}

void CheckOptionalMembers(const json::object& info) {
    // Both members are optional: when absent they pass, and when present they must have the right
    // type, so a null printLanguage is refused because it is not a string.
    if (const json::value* toPatient = info.if_contains("toPatient"); toPatient && !toPatient->is_bool()) {
        throw std::invalid_argument("\"toPatient\" must be true or false");
    }
    if (const json::value* language = info.if_contains("printLanguage")) {
        const json::string* text = language->if_string();
        if (!text || (*text != "de" && *text != "fr" && *text != "it" && *text != "en")) {
            throw std::invalid_argument("\"printLanguage\" must be de, fr, it or en");
        }
    }
}

json::object ReadInfo(const TFormPart& part) {
    json::error_code error;
    // Parsed with an error code rather than an exception, so malformed JSON and a non-object both
    // end in the same invalid_argument.
    json::value parsed = json::parse(part.Body, error);
    if (error || !parsed.is_object()) {
        throw std::invalid_argument("elauploadinfo is not a JSON object");
    }
    json::object info = std::move(parsed.as_object());
    // documentReference is only checked for presence; its value stays in the stored info.
    RequireText(info, "documentReference");
    const std::string modus = RequireText(info, "modus");
    if (modus != "production" && modus != "test") {
        throw std::invalid_argument("\"modus\" must be production or test");
    }
    CheckOptionalMembers(info);
    return info;
}

json::object UploadRecord(const TUpload& upload) {
    return {{"transmissionReference", upload.Reference},
            {"created", upload.Created},
            {"modified", upload.Modified},
            {"status", StatusText(upload.Status)}};
}

} // namespace

TResponse TBoxService::HandleUpload(const TRequest& request) {
    // Requests are numbered from 1 and counted before any check, so refused ones count too: with
    // FailUploads {2} the second upload request gets a 500 and the third is handled normally.
    const unsigned number = ++FUploadRequests;
    const std::vector<unsigned>& failing = FOptions.Faults.FailUploads;
    if (std::find(failing.begin(), failing.end(), number) != failing.end()) {
        return ErrorAnswerTo(request, http::status::internal_server_error,
                             "simulated failure of upload request " + std::to_string(number),
                             "The upload failed; the document was not taken.");
    }
    return TakeUpload(request);
}

TResponse TBoxService::TakeUpload(const TRequest& request) {
    TUpload upload;
    try {
        const std::vector<TFormPart> parts =
            ReadFormData(request.body(), *FormDataBoundary(request[http::field::content_type]));
        upload.Info = ReadInfo(RequirePart(parts, "elauploadinfo"));
        const std::string receiver = RequireText(upload.Info, "toOrganization");
        // A placeholder GLN skips the directory; any other receiver must be a known participant.
        if (!IsPlaceholderGln(receiver) && !FParticipants.Find(receiver)) {
            throw std::invalid_argument("receiver " + receiver + " is not a MediData participant");
        }
        const TFormPart& invoice = RequirePart(parts, "elauploadstream");
        // Problems found in the invoice do not refuse the upload; they are kept and make it end in
        // Error when processing finishes.
        upload.Problems = InspectInvoice(invoice.Body, receiver).Problems;
        upload.Invoice = std::string(invoice.Body);
    } catch (const std::invalid_argument& refusal) {
        return ErrorAnswerTo(request, http::status::bad_request, refusal.what(), "The upload was refused.");
    }
    // Reference, times and poll count are set only after validation passes, so a refused upload
    // leaves the state untouched.
    upload.Reference = NewTransmissionReference();
    upload.Created = upload.Modified = simcommon::IsoNow();
    upload.PollsLeft = FOptions.ProcessingPolls;
    const TUpload& stored = FState.AddUpload(std::move(upload));
    Changed();
    return JsonAnswerTo(request, http::status::created, UploadRecord(stored));
}

void TBoxService::FinishProcessing(TUpload& upload) {
    upload.Modified = simcommon::IsoNow();
    if (!upload.Problems.empty()) {
        upload.Status = TUploadStatus::Error;
        FileRefusalNotification(upload);
        return;
    }
    upload.Status = TUploadStatus::Done;
    const simcommon::TParticipant* receiver =
        FParticipants.Find(std::string(upload.Info.at("toOrganization").as_string()));
    if (receiver && receiver->Answer != simcommon::TAnswer::None) {
        FileInvoiceResponse(upload, receiver->Answer);
    }
}

TResponse TBoxService::HandleUploadStatus(const TRequest& request, const std::string& reference) {
    TUpload* upload = FState.FindUpload(reference);
    if (!upload) {
        return ErrorAnswerTo(request, http::status::not_found, "unknown transmission reference " + reference,
                             "No such upload.");
    }
    // With ProcessingPolls 1, the first status poll only uses up the poll and shows the stored
    // status, and the second finishes processing. Later polls change nothing, because the status
    // has left Processing.
    if (upload->PollsLeft > 0) {
        --upload->PollsLeft;
    } else if (upload->Status == TUploadStatus::Processing) {
        FinishProcessing(*upload);
    }
    Changed();
    return JsonAnswerTo(request, http::status::ok, UploadRecord(*upload));
}

} // namespace boxsim
