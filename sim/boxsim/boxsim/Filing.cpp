/*
 * Builds the Box's reactions to an upload: a generated invoice response, filed as a download, or a
 * refusal notification in three languages, filed on the ela list. Both read the receiver and
 * document reference from the upload's info document, store the result in FState, and then call
 * Changed().
 */
#include "boxsim/BoxService.hpp"
#include "simcommon/InvoiceResponse.hpp"
#include "simcommon/TimeText.hpp"

namespace boxsim {

namespace json = boost::json;

namespace {

// Builds one text in German, French and Italian as an object keyed by language code.
json::object Texts(const std::string& de, const std::string& fr, const std::string& it) {
    return {{"de", de}, {"fr", fr}, {"it", it}};
}

// Joins the problems with "; " and puts no separator before the first, e.g. {"a","b"} gives "a;
// b". An empty list gives an empty text.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "; ") + line;
    }
    return text;
}

} // namespace

const TDownload& TBoxService::FileInvoiceResponse(const TUpload& upload, simcommon::TAnswer answer) {
    // at() throws when the info lacks toOrganization, and as_string throws when the member is not
    // a string. Either way, nothing is filed.
    const std::string receiver(upload.Info.at("toOrganization").as_string());
    const simcommon::TParticipant* participant = FParticipants.Find(receiver);
    // A receiver missing from the participant directory still gets an answer. The responder is
    // then built from the receiver text alone, with its other four fields empty.
    simcommon::TResponder responder = participant ? simcommon::ResponderOf(participant->Record)
                                                  : simcommon::TResponder{receiver, "", "", "", ""};
    TDownload download;
    download.Reference = NewTransmissionReference();
    download.Created = simcommon::IsoNow();
    download.SenderGln = responder.Gln;
    download.DocumentReference = std::string(upload.Info.at("documentReference").as_string());
    download.Document =
        simcommon::MakeInvoiceResponse(simcommon::ReadRequestFacts(upload.Invoice), answer, responder);
    // The returned reference points into the state's storage rather than at the local download,
    // which has been moved from.
    const TDownload& filed = FState.AddDownload(std::move(download));
    Changed();
    return filed;
}

void TBoxService::FileRefusalNotification(const TUpload& upload) {
    const std::string reference(upload.Info.at("documentReference").as_string());
    const std::string problems = Joined(upload.Problems);
    json::object notification{
        {"subject", Texts("Rechnung " + reference + " abgewiesen", "Facture " + reference + " refusée",
                          "Fattura " + reference + " respinta")},
        {"message", Texts("Die Rechnung konnte nicht zugestellt werden: " + problems,
                          "La facture n'a pas pu être livrée : " + problems,
                          "La fattura non ha potuto essere recapitata: " + problems)},
        {"potentialReasons", Texts("Die Rechnung entspricht nicht dem Standard des Forum Datenaustausch.",
                                   "La facture ne suit pas le standard du Forum Datenaustausch.",
                                   "La fattura non segue lo standard del Forum Datenaustausch.")},
        {"possibleSolutions",
         Texts("Rechnung korrigieren und erneut senden.", "Corriger la facture et l'envoyer à nouveau.",
               "Correggere la fattura e inviarla di nuovo.")},
        {"documentReference", reference},
        {"transmissionReference", upload.Reference},
        {"severity", "ERROR"},
        {"created", simcommon::IsoNow()}};
    FState.AddNotification(TNotificationList::Ela, std::move(notification));
    Changed();
}

} // namespace boxsim
