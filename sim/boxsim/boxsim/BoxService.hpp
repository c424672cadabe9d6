#pragma once

#include "boxsim/BoxRoutes.hpp"
#include "boxsim/BoxState.hpp"
#include "boxsim/Credentials.hpp"
#include "boxsim/HttpTypes.hpp"
#include "boxsim/ServeOptions.hpp"
#include "simcommon/Participants.hpp"

#include <functional>
#include <string>

namespace boxsim {

// The MediData Box REST interface: authentication, uploads with their inspection, status, downloads,
// notifications and the participant directory, over one account's state.
class TBoxService : public THandler {
public:
    TBoxService(const TServeOptions& options, simcommon::TParticipantDirectory participants,
                TBoxState& state);

    // Where clients reach the service ("https://127.0.0.1:4443"); "Link" headers point there.
    void SetOrigin(std::string origin) { FOrigin = std::move(origin); }
    // Called after every change of the state, to keep a state file current.
    void OnChange(std::function<void()> callback) { FOnChange = std::move(callback); }

    std::optional<TResponse> CheckHead(const TRequestHead& head, bool verifiedPeer) override;
    TResponse Handle(TRequest&& request) override;
    // Whether the request carries this account's user, password and client id.
    bool Accepts(const TRequestHead& head) const;

    // Files the invoice response that the receiver of a finished upload sends back; used by the status
    // query and by the control port.
    const TDownload& FileInvoiceResponse(const TUpload& upload, simcommon::TAnswer answer);
    // Files the notification of an upload refused on inspection.
    void FileRefusalNotification(const TUpload& upload);
    TBoxState& State() noexcept { return FState; }
    void Changed();

private:
    std::optional<TResponse> CheckCredentials(const TRequestHead& head, bool verifiedPeer) const;
    std::optional<TResponse> CheckContentType(const TRequestHead& head, const TRoute& route) const;

    TResponse HandleUpload(const TRequest& request);
    // Checks the form and the invoice and records the upload.
    TResponse TakeUpload(const TRequest& request);
    TResponse HandleUploadStatus(const TRequest& request, const std::string& reference);
    TResponse HandleDownloadList(const TRequest& request) const;
    TResponse HandleDownload(const TRequest& request, const std::string& reference) const;
    TResponse HandleDownloadStatus(const TRequest& request, const std::string& reference);
    TResponse HandleNotificationList(const TRequest& request, TNotificationList list) const;
    TResponse HandleNotificationStatus(const TRequest& request, TNotificationList list,
                                       const std::string& id);
    TResponse HandleParticipants(const TRequest& request) const;

    void FinishProcessing(TUpload& upload);
    std::string ListUrl(const std::vector<std::string>& path) const;

    const TServeOptions& FOptions;
    simcommon::TParticipantDirectory FParticipants;
    TBoxState& FState;
    TCredentials FCredentials;
    std::string FOrigin;
    std::function<void()> FOnChange;
    unsigned FUploadRequests = 0; // upload requests carried out in this run, refused ones included
};

} // namespace boxsim
