/*
 * Fetches the documents waiting in the MediPort mailbox and turns each one into a host
 * communication item. Each document is acknowledged only after the host reports the items stored.
 * RetreiveMessages lists the documents and passes each to ProcessReceivedDocument, which downloads
 * the content and builds the item in ReceivedDocumentItem, keeping the COM document as the item's
 * source. RetreivedMessagesStored later takes that source back, clears it and acknowledges the
 * document. It therefore accepts only items from an earlier RetreiveMessages; an item without that
 * source raises an assertion.
 */
#include "host/core/Exception.hpp"
#include "mediport/_MediPortProvider.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_InvoiceResponseHTML.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

namespace {

using mediport::ICOMDocument;
using mediport::TCOMDocument;

// The host keeps a received document as the item's source until it has stored the item.
class TDocumentSource : public host::IInterface {
public:
    explicit TDocumentSource(std::shared_ptr<ICOMDocument> document) : Document(std::move(document)) {}
    std::shared_ptr<ICOMDocument> Document;
};

} // namespace

// The base class runs first, without a logger. When the module may not retrieve, its result is
// returned as is. Otherwise the result is true exactly when a list was created, that is, when at
// least one document was listed. It stays true even if every document was skipped and the list is
// empty.
bool TMediPortProviderComInstance::RetreiveMessages(std::shared_ptr<host::INxCommItemDataList>& items,
                                                    const std::shared_ptr<host::ITesselEventLogger>& logger) {
    items = nullptr;
    bool result = host::TCustomCommunicationProviderComInstance::RetreiveMessages(items, nullptr);
    if (!dmMediPortMain->CanRetreiveMessages()) {
        return result;
    }
    ConnectMailBox();
    mediport::TCOMDocumentCollection documents;
    documents.ConnectTo(FMailbox->GetReceivedDocumentList(FDefaultTimeOut));
    if (documents.Count() > 0) {
        if (logger) {
            logger->Log("Downloading " + std::to_string(documents.Count()) + " messages from MediPort",
                        host::elkInformation, false, false);
        }
        const auto list = std::make_shared<host::TCommItemDataList>();
        items = list;
        const std::int32_t count = documents.Count();
        try {
            for (std::int32_t index = 0; index < count; ++index) {
                ProcessReceivedDocument(*list, documents.Item(index), logger);
            }
        } catch (host::EStyleSheetUnusable& error) {
            // A broken installation takes in nothing, so nothing is acknowledged.
            items = nullptr;
            ExplainUnusableStyleSheet(error, "MediPort");
            throw;
        }
    }
    result = items != nullptr;
    return result;
}

// One document that cannot be read is logged and left with MediPort, unacknowledged, for the next retrieval;
// it holds back none of the others.
void TMediPortProviderComInstance::ProcessReceivedDocument(
    host::TCommItemDataList& AList, const std::shared_ptr<ICOMDocument>& ADocument,
    const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    // EAbort is swallowed without a log entry. EStyleSheetUnusable is rethrown so the whole
    // retrieval stops. Exceptions not derived from std::exception propagate unchanged.
    try {
        FMailbox->GetDocumentContent(ADocument, FDefaultTimeOut);
        AList.Add(ReceivedDocumentItem(ADocument, ALogger));
    } catch (const host::EAbort&) {
    } catch (const host::EStyleSheetUnusable&) {
        throw;
    } catch (const std::exception& error) {
        if (ALogger) {
            ALogger->Log("Processing incomming document error: " + std::string(error.what()), host::elkError,
                         true, false);
        }
    }
}

// The bare document is attached, not copied into a new object, so every read below goes to the
// document whose content was just fetched. The identifier is the mdid as decimal text: 1234 gives
// "1234".
std::shared_ptr<host::TCommItemData>
TMediPortProviderComInstance::ReceivedDocumentItem(const std::shared_ptr<ICOMDocument>& ADocument,
                                                   const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    const auto item = std::make_shared<host::TCommItemData>();
    TCOMDocument document;
    document.ConnectTo(ADocument);
    item->Date = document.DateReceived();
    item->IdentifierText = std::to_string(document.Mdid());
    if (const std::string receiver = document.ReceiverEan(); !receiver.empty()) {
        item->Recipients.Add().SetAddress(receiver);
    }
    item->SenderAddress = document.SenderEan();
    // The source keeps the COM document alive until RetreivedMessagesStored acknowledges it.
    item->SetSource(std::make_shared<TDocumentSource>(ADocument));

    const std::string billNumber = document.SenderDocID();
    host::TNamedVariantList& values = item->GetMetaProcessingValues();
    // The bill is found through SenderDocID, the sender's document ID, which is also used as the
    // bill number in the subject and in MetaData.
    values.SetValue("billid", dmMediPortMain->GetBillIDByBillNumber(billNumber));
    AddBillAnswerValues(values);
    item->Subject = "Rechnungsantwort R-Nr. " + billNumber;

    // The same bytes become the attachment, named from the subject ("R1" gives "R1.xml"), and the
    // input of the HTML rendering, whose failure is passed to LogRenderingFailure.
    const host::TBytes content = host::BytesOf(document.XmlContent());
    host::TAttachement& attachment = item->Attachements.Add();
    attachment.SetFileName(document.Subject() + ".xml");
    attachment.GetData().Write(content.data(), content.size());
    LogRenderingFailure(ALogger, *item, TransformResponseToHTML(content, *item));

    host::TNamedVariantList metaData;
    metaData.SetValue("BILLNUMBER", billNumber);
    item->MetaData = metaData.ToBytes();
    return item;
}

// The base class runs first; a null list means nothing was stored. Each source is cleared before
// its acknowledgment. If an acknowledgment throws, that item has already lost its source, and the
// items after it stay unacknowledged.
void TMediPortProviderComInstance::RetreivedMessagesStored(
    const std::shared_ptr<host::INxCommItemDataList>& items,
    const std::shared_ptr<host::ITesselEventLogger>& logger) {
    host::TCustomCommunicationProviderComInstance::RetreivedMessagesStored(items, logger);
    if (!items) {
        return;
    }
    const int count = items->Count();
    for (int index = 0; index < count; ++index) {
        const std::shared_ptr<host::INxCommItemData> item = items->Item(index);
        const auto source = std::dynamic_pointer_cast<TDocumentSource>(item->GetSource());
        if (!source) {
            throw host::EAssertionFailed(
                "Document.Source missing. Can process documents from previous RetreiveMessages call only!");
        }
        TCOMDocument document;
        document.ConnectTo(source->Document);
        item->SetSource(nullptr);
        FMailbox->AcknowledgeDocument(document, FDefaultTimeOut);
    }
}

} // namespace medidata
