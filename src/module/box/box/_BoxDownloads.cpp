/*
 * Takes in invoice responses from the MediData Box and confirms them once the host has stored
 * them. RetreiveMessages connects and opens a session context that TRetrievalEnd ends. It then
 * lists the downloads and turns each into a comm item with its XML attachment and an HTML body,
 * and afterwards reads both notification lists. RetreivedMessagesStored later marks each stored
 * item's download as CONFIRMED by its transmission reference. An unusable style sheet stops the
 * whole retrieval, while any other failure of one document drops only that item and logs it.
 */
#include "box/_BoxProvider.hpp"
#include "host/core/Exception.hpp"
#include "host/core/StringData.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/net/HTTPUtils.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_InvoiceResponseHTML.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/object.hpp>
#include <exception>
#include <optional>

namespace medidata {

namespace {

namespace json = boost::json;

constexpr const char* DownloadsPath = "ela/downloads";

// Ends the session context a retrieval's sessions share, however the retrieval ends.
class TRetrievalEnd {
public:
    // Holds a reference to the member, so it must not outlive the provider instance. Copying is
    // deleted so that the context is reset exactly once.
    explicit TRetrievalEnd(std::optional<TBoxSessionContext>& shared) : FShared(shared) {}
    ~TRetrievalEnd() { FShared.reset(); }
    TRetrievalEnd(const TRetrievalEnd&) = delete;
    TRetrievalEnd& operator=(const TRetrievalEnd&) = delete;

private:
    std::optional<TBoxSessionContext>& FShared;
};

void LogProgress(const std::shared_ptr<host::ITesselEventLogger>& logger, const std::string& text) {
    if (logger) {
        logger->Log(text, host::elkInformation, false, false);
    }
}

void LogError(const std::shared_ptr<host::ITesselEventLogger>& logger, const std::string& text) {
    if (logger) {
        logger->Log(text, host::elkError, true, false);
    }
}

std::string DownloadPath(const std::string& reference) {
    // The reference came from the network: as one path segment it cannot lead the request anywhere else.
    return std::string(DownloadsPath) + "/" + host::THTTPUtils::EncodePathSegment(reference);
}

// The bill id is looked up from the bill number. The owner id is added only on request, which
// ProcessDownload makes when the download names no sender GLN.
void AddMetaProcessingValues(host::TCommItemData& item, const std::string& billNumber, bool withOwner) {
    host::TNamedVariantList& values = item.GetMetaProcessingValues();
    const std::int64_t billID = dmMediPortMain->GetBillIDByBillNumber(billNumber);
    values.SetValue("billid", billID);
    if (withOwner) {
        values.SetValue("ownerid", GetCustomerAccountIDOfBill(dmMediPortMain, billID));
    }
    AddBillAnswerValues(values);
}

} // namespace

bool TMediDataBoxProviderComInstance::RetreiveMessages(
    std::shared_ptr<host::INxCommItemDataList>& items,
    const std::shared_ptr<host::ITesselEventLogger>& logger) {
    // Cleared before the base call, so that when retrieval is not allowed, items holds only what
    // the base set.
    items = nullptr;
    const bool baseResult = host::TCustomCommunicationProviderComInstance::RetreiveMessages(items, nullptr);
    if (!dmMediPortMain->CanRetreiveMessages()) {
        return baseResult;
    }
    ConnectBox();
    // Taken once here and shared by every session of this retrieval; the guard below resets it on
    // every way out, exceptions included.
    FRetrievalContext = SessionContext();
    const TRetrievalEnd end(FRetrievalContext);
    const auto list = std::make_shared<host::TCommItemDataList>();
    items = list;
    // A broken installation takes in nothing: the Box keeps every document until it is repaired. The
    // notifications need no style sheet.
    std::exception_ptr broken;
    // A style sheet failure is held back until both notification lists are read. Then items is
    // cleared so that no download is stored, and the error is rethrown.
    try {
        RetrieveDownloads(*list, logger);
    } catch (host::EStyleSheetUnusable& error) {
        ExplainUnusableStyleSheet(error, "the MediData Box");
        broken = std::current_exception();
    }
    RetrieveNotifications("ela/notifications", logger);
    RetrieveNotifications("system/notifications", logger);
    if (broken) {
        items = nullptr;
        std::rethrow_exception(broken);
    }
    // True only when at least one download became an item; notifications never add items.
    return list->Count() > 0;
}

void TMediDataBoxProviderComInstance::RetrieveDownloads(
    host::TCommItemDataList& AList, const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    // An abort ends the download list silently and other errors are only logged, so the
    // notification lists are still read; only the unusable style sheet is passed up.
    try {
        const json::value downloads = CreateMediDataHTTP()->GetBoxJSON(DownloadsPath);
        // A body that is not an array, or an empty array, takes nothing in.
        if (!downloads.is_array() || downloads.as_array().empty()) {
            return;
        }
        LogProgress(ALogger, "Downloading " + std::to_string(downloads.as_array().size()) +
                                 " documents from MediDataBox");
        for (const json::value& download : downloads.as_array()) {
            if (download.is_object()) {
                ProcessDownload(AList, download.as_object(), ALogger);
            } else if (download.is_null()) {
                LogError(ALogger, "Empty (null) document entry retreived. This is a MediDataBox bug.");
            }
        }
    } catch (const host::EAbort&) {
    } catch (const host::EStyleSheetUnusable&) {
        throw;
    } catch (const std::exception& error) {
        LogError(ALogger, error.what());
    }
}

void TMediDataBoxProviderComInstance::ProcessDownload(
    host::TCommItemDataList& AList, const json::object& ADownload,
    const std::shared_ptr<host::ITesselEventLogger>& ALogger) {
    // The item is added before its document is fetched. This count lets the handler see whether
    // the add happened, so a failed document leaves no half-filled item behind.
    const int countBefore = AList.Count();
    try {
        const std::shared_ptr<host::TCommItemData> item = AList.Add();
        const std::string reference = host::TJSONUtils::SafeAsString(ADownload, "transmissionReference");
        const std::string created = host::TJSONUtils::SafeAsString(ADownload, "created");
        const std::string documentReference = host::TJSONUtils::SafeAsString(ADownload, "documentReference");
        // A document without a date is still taken in; only a date that cannot be read is an error.
        if (!created.empty()) {
            item->Date = host::ISO8601ToDate(created);
        }
        item->IdentifierText = reference;
        item->Recipients.Add().SetAddress(dmMediPortMain->GetSenderEan());
        item->SenderAddress = host::TJSONUtils::SafeAsString(ADownload, "senderGln");
        AddMetaProcessingValues(*item, documentReference, item->SenderAddress.empty());
        item->Subject = "Rechnungsantwort R-Nr. " + documentReference;

        // A fresh session asks for raw bytes, so the XML is attached as sent.
        const std::unique_ptr<TMediDataHTTP> session = CreateMediDataHTTP();
        session->Request.Accept = "application/octet-stream";
        const host::TBytes document = host::BytesOf(session->GetBoxAnswer(DownloadPath(reference)));
        host::TAttachement& attachment = item->Attachements.Add();
        attachment.SetFileName(documentReference + ".xml");
        attachment.GetData().WriteBytes(document);
        LogRenderingFailure(ALogger, *item, TransformResponseToHTML(document, *item));

        host::TNamedVariantList metaData;
        metaData.SetValue("BILLNUMBER", documentReference);
        item->MetaData = metaData.ToBytes();
    } catch (const std::exception& error) {
        if (AList.Count() > countBefore) {
            AList.Delete(AList.Count() - 1);
        }
        // Rethrown only after the item is removed, so the callers above can stop the whole
        // retrieval.
        if (dynamic_cast<const host::EStyleSheetUnusable*>(&error) != nullptr) {
            throw;
        }
        // An abort drops the item without a log entry; any other error logs its message together
        // with the download entry as indented JSON.
        if (dynamic_cast<const host::EAbort*>(&error) == nullptr) {
            LogError(ALogger, "Processing incomming document error: " + std::string(error.what()) +
                                  "\r\nContent: " + host::TJSONUtils::ToIndentedJSON(ADownload));
        }
    }
}

void TMediDataBoxProviderComInstance::RetreivedMessagesStored(
    const std::shared_ptr<host::INxCommItemDataList>& items,
    const std::shared_ptr<host::ITesselEventLogger>& logger) {
    host::TCustomCommunicationProviderComInstance::RetreivedMessagesStored(items, logger);
    // No list, as after a style sheet failure cleared items, means there is nothing to confirm.
    if (!items) {
        return;
    }
    // Items are confirmed one by one in list order. An item without an external identifier throws,
    // leaving the items before it confirmed and the rest unconfirmed.
    for (int index = 0; index < items->Count(); ++index) {
        const std::string reference =
            host::StringDataToStr(items->Item(index)->GetExternalIdentifier(), true);
        if (reference.empty()) {
            throw host::EAssertionFailed(
                "TransRefNumber (transmissionReference) missing in document. Can process "
                "documents from previous RetreiveMessages call only!");
        }
        CreateMediDataHTTP()->PutBoxJSON(DownloadPath(reference) + "/status",
                                         json::object{{"status", "CONFIRMED"}});
    }
}

} // namespace medidata
