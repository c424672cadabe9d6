#include "box/_BoxProvider.hpp"
#include "host/core/StringData.hpp"
#include "host/net/HTTPUtils.hpp"
#include "http/_MediDataHTTP.hpp"
#include "module/_CommItemSteps.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/value.hpp>
#include <optional>

namespace medidata {

namespace {

// The attachment delivery state for a status the Box reports; nothing for any other text.
std::optional<int> DeliveryStateOf(const std::string& status) {
    if (status == "DONE") {
        return host::cisDone;
    }
    if (status == "ERROR") {
        return host::cisFailed;
    }
    if (status == "PROCESSING") {
        return host::cisInProgress;
    }
    return std::nullopt;
}

} // namespace

void TMediDataBoxProviderComInstance::RetreiveDeliveryState(
    const std::shared_ptr<host::INxCommItemData>& item) {
    host::TCustomCommunicationProviderComInstance::RetreiveDeliveryState(item);
    ConnectBox();
    if (FConnected) {
        UpdateDeliveryState(*item);
    }
}

void TMediDataBoxProviderComInstance::UpdateDeliveryState(host::INxCommItemData& AItem) {
    const int count = AItem.GetAttachmentCount();
    for (int index = 0; index < count; ++index) {
        RefreshAttachmentState(AItem, index);
    }
    ApplyCombinedDeliveryState(AItem);
}

void TMediDataBoxProviderComInstance::RefreshAttachmentState(host::INxCommItemData& AItem, int AIndex) {
    const std::string reference = host::StringDataToStr(AItem.GetAttachmentExternalIdentifier(AIndex), true);
    if (reference.empty()) {
        // Sent without a reference the Box could be asked about: taken, but what became of it nobody can
        // ask, which is no failure. An attachment of a partly sent item that has not gone out yet keeps its
        // state.
        if (WasSent(AItem, AIndex)) {
            AItem.SetAttachmentDeliveryState(AIndex, host::cisUnknown);
        }
        return;
    }
    // The reference came from the network: as one path segment it cannot lead the request anywhere else.
    const std::string path = "ela/uploads/" + host::THTTPUtils::EncodePathSegment(reference) + "/status";
    const std::optional<boost::json::value> upload =
        CreateMediDataHTTP()->GetBoxJSONOrLog(path, dmMediPortMain->EventLogger());
    if (!upload || !upload->is_object()) {
        return;
    }
    const boost::json::value* status = upload->as_object().if_contains("status");
    if (status && status->is_string()) {
        if (const std::optional<int> state = DeliveryStateOf(std::string(status->as_string()))) {
            AItem.SetAttachmentDeliveryState(AIndex, *state);
        }
    }
}

} // namespace medidata
