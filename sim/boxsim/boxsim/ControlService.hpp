#pragma once

#include "boxsim/BoxService.hpp"

namespace boxsim {

// The side door for tests and demos, on its own port without TLS or authentication:
//   GET  /uploads                   every upload with its info document and invoice (base64)
//   GET  /uploads/by-document       per document reference: {"count":n,"transmissionReferences":[...]}
//   PUT  /uploads/{ref}/status      {"status":"DONE"|"ERROR"|"PROCESSING"}
//   POST /downloads                 {"upload":ref,"answer":"accepted"|"rejected"|"pending"} files a generated
//                                   invoice response; {"senderGln","documentReference","document"} files as
//                                   given
//   POST /notifications             {"list":"ela"|"system", ...members as served}
//   POST /reset                     forgets uploads, downloads and notifications
class TControlService : public THandler {
public:
    explicit TControlService(TBoxService& box) : FBox(box) {}

    std::optional<TResponse> CheckHead(const TRequestHead& head, bool verifiedPeer) override;
    TResponse Handle(TRequest&& request) override;

private:
    TResponse ListUploads(const TRequest& request) const;
    TResponse ListDownloads(const TRequest& request) const;
    TResponse CountRequests(const TRequest& request) const;
    TResponse CountUploadsByDocument(const TRequest& request) const;
    TResponse SetUploadStatus(const TRequest& request, const std::string& reference);
    TResponse FileDownload(const TRequest& request);
    TResponse FileNotification(const TRequest& request);
    TResponse Reset(const TRequest& request);

    TBoxService& FBox;
};

} // namespace boxsim
