/*
 * Hands a communication item's attachments to a MediPort mailbox, and later asks the mailbox how
 * each one was delivered. SendSingle and RetreiveDeliveryState each run the base step, connect the
 * mailbox and then go through the attachments. SendAttachment builds a TCOMDocument from an
 * attachment's invoice XML and meta values, then stores the number MediPort gives it as the
 * attachment's external identifier. RefreshAttachmentState reads that identifier back to look the
 * document up. While a transfer runs, the attachment's send state is in doubt.
 */
#include "host/core/Numbers.hpp"
#include "host/core/StringData.hpp"
#include "mediport/_MediPortProvider.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_MediPortExceptions.hpp"
#include "module/_dmMediPortMain.hpp"

#include <bit>
#include <optional>

namespace medidata {

namespace {

using mediport::TCOMDocument;

// The print language of a document's data language; nothing for a language MediPort does not print.
std::optional<mediport::TPrintLanguage> PrintLanguageOf(const std::string& dataLanguage) {
    // The match is exact and case-sensitive, so "German" or "" gives nothing and the document's
    // print language is left as it is.
    if (dataLanguage == "german") {
        return mediport::plGerman;
    }
    if (dataLanguage == "french") {
        return mediport::plFrench;
    }
    if (dataLanguage == "italian") {
        return mediport::plItalian;
    }
    if (dataLanguage == "english") {
        return mediport::plEnglish;
    }
    return std::nullopt;
}

// The attachment delivery state for a transfer status MediPort reports; nothing for any other value, also
// for one that is no single bit.
std::optional<int> DeliveryStateOf(std::int32_t transferStatus) {
    // Zero, or a status with two bits set such as done together with failed, gives nothing, so the
    // attachment's delivery state stays as it was.
    if (!std::has_single_bit(static_cast<std::uint32_t>(transferStatus))) {
        return std::nullopt;
    }
    if ((transferStatus & mediport::TransferStatusesDone) != 0) {
        return host::cisDone;
    }
    if ((transferStatus & mediport::TransferStatusesFailed) != 0) {
        return host::cisFailed;
    }
    return std::nullopt;
}

host::com::WordBool ComBool(bool value) {
    return value ? host::com::ComTrue : host::com::ComFalse;
}

} // namespace

void TMediPortProviderComInstance::SendSingle(const std::shared_ptr<host::INxCommItemData>& item,
                                              const std::shared_ptr<host::ITesselEventLogger>& logger) {
    host::TCustomCommunicationProviderComInstance::SendSingle(item, logger);
    // The mailbox must be connected before SendItem, because every attachment goes through
    // FMailbox.
    ConnectMailBox();
    SendItem(*item);
}

void TMediPortProviderComInstance::SendItem(host::INxCommItemData& AItem) {
    const std::string receiverEAN = ReceiverOf(AItem);
    const int count = AItem.GetAttachmentCount();
    // Stays false when the item has no attachments or none needs sending; MarkItemSent is told
    // either way.
    bool handedOver = false;
    for (int index = 0; index < count; ++index) {
        if (NeedsSending(AItem, index)) {
            // A throw here leaves the loop, so later attachments are not tried and MarkItemSent is
            // not reached.
            SendAttachment(AItem, index, receiverEAN);
            handedOver = true;
        }
    }
    MarkItemSent(AItem, handedOver);
}

bool TMediPortProviderComInstance::ReadAttachment(const host::INxCommItemData& AItem, int AIndex,
                                                  std::unique_ptr<host::TNamedVariantList>& AMetaValues,
                                                  std::string& ADocumentReference,
                                                  std::string& AInvoiceXML) const {
    TAttachmentParts parts = ReadAttachmentParts(AItem, AIndex);
    AInvoiceXML = host::StringOf(parts.Content);
    ADocumentReference = std::move(parts.DocumentReference);
    AMetaValues = std::move(parts.MetaValues);
    // An attachment without content holds no invoice: handing it over would only earn MediPort's refusal.
    return !AInvoiceXML.empty();
}

void TMediPortProviderComInstance::SendAttachment(host::INxCommItemData& AItem, int AIndex,
                                                  const std::string& AReceiverEAN) {
    std::unique_ptr<host::TNamedVariantList> metaValues;
    std::string documentReference;
    std::string invoiceXML;
    if (!ReadAttachment(AItem, AIndex, metaValues, documentReference, invoiceXML)) {
        throw EMediPortException("No electronic invoice xml found!");
    }
    TCOMDocument document;
    document.SetXmlContent(invoiceXML);
    // Values are taken from the XML first, so the receiver, print center and sender document ID
    // set below override what the XML holds.
    document.ExtractValuesFromXml(FMailbox->Schemas());
    // An empty receiver keeps the one the XML named.
    if (!AReceiverEAN.empty()) {
        document.SetReceiverEan(AReceiverEAN);
    }
    // Precedence is the global setting, then the item's PrintCenter meta value; for the sender ID
    // it is the document reference, then BILLNUMBER.
    const bool enablePrintCenter = dmMediPortMain->GetEnablePrintCenter();
    document.SetPrintCenter(ComBool(enablePrintCenter));
    document.SetSenderDocID(documentReference);
    if (metaValues->Exists("PrintCenter")) {
        document.SetPrintCenter(ComBool(metaValues->ValueOf("PrintCenter").AsBoolean()));
    }
    if (metaValues->Exists("BILLNUMBER")) {
        document.SetSenderDocID(metaValues->ValueOf("BILLNUMBER").AsString());
    }
    if (metaValues->Exists("DATALANGUAGE")) {
        const host::TVariant language = metaValues->ValueOf("DATALANGUAGE");
        // A null DATALANGUAGE becomes an empty string, which matches no language.
        if (const auto code = PrintLanguageOf(language.IsNull() ? std::string() : language.AsString())) {
            document.SetPrintLanguage(*code);
        }
    }
    // The check follows the global setting, not the PrintCenter meta value, so a meta value of
    // true does not spare a receiver that is no partner.
    if (!enablePrintCenter) {
        // Read back from the document, so this is the XML's receiver unless AReceiverEAN replaced
        // it.
        const std::string receiver = document.ReceiverEan();
        if (!mediport::IsPartner(*FMailbox->Partners(), receiver)) {
            throw EMediPortAbortException("GLN \"" + receiver +
                                          "\" is not MediData partner. Can't continue without PrintCenter!");
        }
    }
    // A transfer that breaks off may already have numbered the document: that number is kept either way.
    const auto setSendState = [&](int state) {
        AItem.SetAttachmentSendState(AIndex, state);
        AItem.WriteAttachmentStateThrough(AIndex);
    };
    const auto keepIdentifier = [&] {
        if (document.MdidExists()) {
            AItem.SetAttachmentExternalIdentifier(AIndex,
                                                  host::StrToStringData(std::to_string(document.Mdid())));
            setSendState(host::cisDone);
        }
    };
    // In doubt while MediPort has the document in hand: a process that dies meanwhile must not send it again.
    const int stateBefore = AItem.GetAttachmentSendState(AIndex);
    setSendState(host::cisInDoubt);
    try {
        FMailbox->SendDocument(document, FDefaultTimeOut);
    } catch (...) {
        keepIdentifier();
        if (!document.MdidExists()) {
            setSendState(stateBefore);
        }
        throw;
    }
    keepIdentifier();
    if (!document.MdidExists()) {
        // MediPort took the document without numbering it: it is sent all the same.
        setSendState(host::cisDone);
    }
}

void TMediPortProviderComInstance::RetreiveDeliveryState(const std::shared_ptr<host::INxCommItemData>& item) {
    host::TCustomCommunicationProviderComInstance::RetreiveDeliveryState(item);
    ConnectMailBox();
    UpdateDeliveryState(*item);
}

void TMediPortProviderComInstance::UpdateDeliveryState(host::INxCommItemData& AItem) {
    const int count = AItem.GetAttachmentCount();
    for (int index = 0; index < count; ++index) {
        // An attachment left in doubt without an identifier makes this throw, and the combined
        // state below is then not applied.
        RefreshAttachmentState(AItem, index);
    }
    ApplyCombinedDeliveryState(AItem);
}

void TMediPortProviderComInstance::RefreshAttachmentState(host::INxCommItemData& AItem, int AIndex) {
    // An attachment of a partly sent item that has not gone out yet has no state to ask for.
    if (!WasSent(AItem, AIndex) && AItem.GetAttachmentSendState(AIndex) != host::cisInDoubt) {
        return;
    }
    // A missing or non-numeric identifier becomes 0.
    const std::int64_t mdid =
        host::TryStrToInt64(host::StringDataToStr(AItem.GetAttachmentExternalIdentifier(AIndex), true))
            .value_or(0);
    // SetMdid takes a 32-bit value: "0" or "3000000000" both end here rather than being truncated.
    if (mdid < 1 || mdid > INT32_MAX) {
        throw EMediPortException("MID not found on attachement, maybe not sent yet?");
    }
    TCOMDocument document;
    document.SetMdid(static_cast<std::int32_t>(mdid));
    FMailbox->UpdateDocumentStatus(document, FDefaultTimeOut);
    // Only a single done or failed bit changes the delivery state; a transfer still running leaves
    // it unchanged.
    if (const auto state = DeliveryStateOf(document.TransferStatus())) {
        AItem.SetAttachmentDeliveryState(AIndex, *state);
    }
}

} // namespace medidata
