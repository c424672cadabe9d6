#include "box/_MediDataPartnerList.hpp"

#include <boost/json/value.hpp>

namespace medidata {

TMediDataPartnerList::TMediDataPartnerList(bool ownsObjects)
    : host::TSortedObjectList<TJsonObject>(ownsObjects) {}

TMediDataPartnerList::~TMediDataPartnerList() = default;

int TMediDataPartnerList::GetIndexOfGLN(const std::string& AGLN) const {
    const auto found = FGLNIndex.find(AGLN);
    return found == FGLNIndex.end() ? -1 : found->second;
}

void TMediDataPartnerList::ListLoaded() {
    FGLNIndex.clear();
    for (int i = 0; i < Count(); ++i) {
        const boost::json::value* gln = Items(i)->if_contains("glnReceiver");
        const std::string key = gln && gln->is_string() ? std::string(gln->as_string()) : std::string();
        FGLNIndex.insert_or_assign(key, i);
    }
}

void TMediDataPartnerList::AppendDelivered(const std::vector<const TJsonObject*>& AParticipants) {
    FDelivered.insert(FDelivered.end(), AParticipants.begin(), AParticipants.end());
}

} // namespace medidata
