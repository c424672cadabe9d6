#include "box/_BoxProvider.hpp"
#include "box/_InvoiceModus.hpp"
#include "host/core/StringData.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/MultiPartFormData.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_dmMediPortMain.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace medidata {

namespace {

namespace json = boost::json;

constexpr const char* UploadsPath = "ela/uploads";
// The receiver of bills that PrintCenter prints and posts because no electronic receiver is named.
constexpr const char* PrintCenterGLN = "2000000000008";
constexpr const char* UnknownReceiverGLN = "0000000000000";

// The Box's short code of a print language, empty for a language it does not print in.
std::string PrintLanguageCode(const std::string& dataLanguage) {
    if (dataLanguage == "german") {
        return "de";
    }
    if (dataLanguage == "french") {
        return "fr";
    }
    if (dataLanguage == "italian") {
        return "it";
    }
    if (dataLanguage == "english") {
        return "en";
    }
    return {};
}

bool HasReceiver(const json::object& info) {
    const json::value* receiver = info.if_contains("toOrganization");
    return receiver && receiver->is_string() && !receiver->as_string().empty();
}

// Whether PrintCenter prints a paper copy for the patient: the customer's own wish when the bill names one,
// otherwise the practice's default.
bool PrintCenterDecision(const host::TNamedVariantList& metaValues) {
    if (metaValues.Exists("BILLID")) {
        bool sendBillCopy = false;
        if (dmMediPortMain->GetBillCustomerSettings(metaValues.ValueOf("BILLID").AsInt64(), sendBillCopy)) {
            return sendBillCopy;
        }
    }
    return dmMediPortMain->GetAutoEnablePrintCenter();
}

// A server error after the body went out (a proxy's 502 or 504 after its own time-out, a Box that stored the
// upload and failed afterwards) leaves open whether the Box holds the invoice; a refusal (4xx), or any answer
// that came before the body left, means it was not taken.
bool ErrorAnswerInDoubt(const TMediDataHTTP& session) {
    return session.Outcome().End == host::TExchangeOutcome::Answered && session.Outcome().BodyBytesSent > 0 &&
           session.Response.ResponseCode() >= 500;
}

// A refusal of the invoice itself (malformed, too large, a conflict): sending it again unchanged is refused
// again, so the attachment is marked failed. A time-out (408), too many requests (429) and refusals of the
// practice's account or address (401, 403, 404, 407: a setting to correct) leave it to be sent again.
bool IsFinalRefusal(int status) {
    constexpr int NotFinal[] = {401, 403, 404, 407, 408, 429};
    return status >= 400 && status < 500 &&
           std::find(std::begin(NotFinal), std::end(NotFinal), status) == std::end(NotFinal);
}

// Says what happened, since it decides what the practice must do: look in the Box before anything else.
void MarkInDoubt(host::Exception& error, const host::INxCommItemData& item, int index,
                 const std::string& whatHappened) {
    error.AppendToMessage("\r\nThe invoice of " + AttachmentLabel(item, index) + " went out, and then " +
                          whatHappened +
                          ": the MediData Box may hold it, so it is not uploaded again unasked.");
}

void SetSendStateThrough(host::INxCommItemData& item, int index, int state) {
    item.SetAttachmentSendState(index, state);
    item.WriteAttachmentStateThrough(index);
}

// Posts the upload with its intent on record: the attachment is in doubt from just before the first byte
// leaves until the Box's answer decides, so that a process that dies in between leaves it in doubt, not
// unsent. A success status decides for sent, whatever came of the body after it.
std::string PostRecordingIntent(host::INxCommItemData& item, int index, TMediDataHTTP& session,
                                host::TIdMultiPartFormDataStream& form) {
    const int stateBefore = item.GetAttachmentSendState(index);
    SetSendStateThrough(item, index, host::cisInDoubt);
    std::string answer;
    try {
        answer = session.Post(UploadsPath, form);
    } catch (host::EAnswerLost& error) {
        MarkInDoubt(error, item, index, "its answer was lost");
        throw;
    } catch (...) {
        SetSendStateThrough(item, index, stateBefore);
        throw;
    }
    const int status = session.Response.ResponseCode();
    if (status >= 200 && status < 300) {
        return answer;
    }
    try {
        session.CheckAnswer(answer);
    } catch (host::Exception& error) {
        if (ErrorAnswerInDoubt(session)) {
            MarkInDoubt(error, item, index, "the MediData Box answered " + std::to_string(status));
        } else {
            SetSendStateThrough(item, index, IsFinalRefusal(status) ? host::cisFailed : stateBefore);
        }
        throw;
    }
    return answer;
}

// A success status means the Box took the invoice, whatever its body says: an answer that is empty, cut or no
// JSON object leaves the attachment sent without a reference, never unsent (which would invite sending it
// again). Without a reference nobody can ask the Box about it: its delivery is unknown, not failed.
void RecordUpload(host::INxCommItemData& item, int index, const std::string& answer) {
    std::string reference;
    try {
        const json::value upload = host::TJSONUtils::Parse(answer);
        if (upload.is_object()) {
            reference = host::TJSONUtils::SafeAsString(upload.as_object(), "transmissionReference");
        }
    } catch (const std::exception&) {
    }
    item.SetAttachmentExternalIdentifier(index, host::StrToStringData(reference));
    if (reference.empty()) {
        item.SetAttachmentDeliveryState(index, host::cisUnknown);
    }
    SetSendStateThrough(item, index, host::cisDone);
}

} // namespace

void TMediDataBoxProviderComInstance::SendSingle(const std::shared_ptr<host::INxCommItemData>& item,
                                                 const std::shared_ptr<host::ITesselEventLogger>& logger) {
    host::TCustomCommunicationProviderComInstance::SendSingle(item, logger);
    ConnectBox();
    SendItem(*item);
}

void TMediDataBoxProviderComInstance::SendItem(host::INxCommItemData& AItem) {
    const std::string receiverGLN = ReceiverOf(AItem);
    const int count = AItem.GetAttachmentCount();
    bool uploaded = false;
    for (int index = 0; index < count; ++index) {
        if (NeedsSending(AItem, index)) {
            UploadAttachment(AItem, index, receiverGLN);
            uploaded = true;
        }
    }
    MarkItemSent(AItem, uploaded);
}

bool TMediDataBoxProviderComInstance::ReadAttachment(const host::INxCommItemData& AItem, int AIndex,
                                                     std::unique_ptr<host::TNamedVariantList>& AMetaValues,
                                                     std::string& ADocumentReference,
                                                     host::TBytes& AContent) const {
    TAttachmentParts parts = ReadAttachmentParts(AItem, AIndex);
    AContent = std::move(parts.Content);
    ADocumentReference = std::move(parts.DocumentReference);
    AMetaValues = std::move(parts.MetaValues);
    // An attachment without content holds no invoice: uploading it would only earn the Box's refusal.
    return !AContent.empty();
}

void TMediDataBoxProviderComInstance::UploadAttachment(host::INxCommItemData& AItem, int AIndex,
                                                       const std::string& AReceiverGLN) {
    std::unique_ptr<host::TNamedVariantList> metaValues;
    std::string documentReference;
    host::TBytes content;
    if (!ReadAttachment(AItem, AIndex, metaValues, documentReference, content)) {
        throw EMediPortException("No electronic invoice xml found!");
    }

    const bool testMode = dmMediPortMain->GetMediPortTestMode();
    CheckInvoiceModus(AItem, AIndex, content, testMode);

    json::object info;
    if (!AReceiverGLN.empty()) {
        info["toOrganization"] = AReceiverGLN;
        CheckReceiverGLN(AReceiverGLN);
    }
    info["documentReference"] = documentReference;
    info["modus"] = ModusName(testMode);
    const bool printCenter = dmMediPortMain->GetEnablePrintCenter() && PrintCenterDecision(*metaValues);
    if (!HasReceiver(info)) {
        if (!printCenter) {
            throw EMediPortAbortException("GLN of receiver is empty. Can't send without PrintCenter!");
        }
        info["toOrganization"] = PrintCenterGLN;
    }
    info["toPatient"] = printCenter;
    if (metaValues->Exists("BILLNUMBER")) {
        info["documentReference"] = metaValues->ValueOf("BILLNUMBER").AsString();
    }
    if (metaValues->Exists("DATALANGUAGE")) {
        const host::TVariant language = metaValues->ValueOf("DATALANGUAGE");
        const std::string code = PrintLanguageCode(language.IsNull() ? std::string() : language.AsString());
        if (!code.empty()) {
            info["printLanguage"] = code;
        }
    }

    host::TIdMultiPartFormDataStream form;
    form.AddFormField("elauploadinfo", json::serialize(info), "application/json", "info.json");
    form.AddFormStream("elauploadstream", std::make_unique<host::TMemoryStream>(std::move(content)),
                       "application/octet-stream", "invoice.xml");

    const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
    WithRequestURL(*session, UploadsPath, [&] {
        session->Status100 = true;
        session->Request.ContentType = form.RequestContentType();
        const std::string answer = PostRecordingIntent(AItem, AIndex, *session, form);
        RecordUpload(AItem, AIndex, answer);
    });
}

void TMediDataBoxProviderComInstance::CheckReceiverGLN(const std::string& AGLN) const {
    // Without a directory young enough to go by, the Box alone decides whom it delivers to.
    if (FReceiversUnchecked) {
        return;
    }
    if (!IsKnownPartnerGLN(AGLN) && !dmMediPortMain->GetEnablePrintCenter()) {
        throw EMediPortAbortException(
            "GLN \"" + AGLN +
            "\" is not in MediData partner list. Can't continue without Patientportal&PrintCenter!");
    }
}

bool TMediDataBoxProviderComInstance::IsKnownPartnerGLN(const std::string& AGLN) const {
    return FPartnerList->GetIndexOfGLN(AGLN) >= 0 ||
           (FPartialPartnerList && FPartialPartnerList->GetIndexOfGLN(AGLN) >= 0) || AGLN == PrintCenterGLN ||
           AGLN == UnknownReceiverGLN;
}

} // namespace medidata
