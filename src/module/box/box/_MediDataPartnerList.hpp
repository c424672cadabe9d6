#pragma once

#include "host/util/SortedList.hpp"

#include <boost/json/object.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace medidata {

using TJsonObject = boost::json::object;

// The MediData participant directory: participant objects as the Box delivers them, kept whole, with an index
// from the receiving GLN to the list position. A list made with `ownsObjects` frees its participants.
class TMediDataPartnerList : public host::TSortedObjectList<TJsonObject> {
public:
    explicit TMediDataPartnerList(bool ownsObjects = true);
    ~TMediDataPartnerList() override;

    // The list position recorded for the GLN by the last ListLoaded, or -1. Exact comparison.
    int GetIndexOfGLN(const std::string& AGLN) const;
    // Rebuilds the GLN index from the current entries; of two participants with one GLN the later position
    // wins, and a participant without "glnReceiver" is indexed under the empty text.
    void ListLoaded();

    // Records participants of the list, given in the order the Box delivered them, after those recorded so
    // far: the list's own order is not the Box's, and where the Box's order decides (of two participants
    // with one BAG number the later is taken) this order is the one to go by.
    void AppendDelivered(const std::vector<const TJsonObject*>& AParticipants);
    // The participants recorded so, in the Box's order.
    const std::vector<const TJsonObject*>& InDeliveryOrder() const noexcept { return FDelivered; }

private:
    std::unordered_map<std::string, int> FGLNIndex;
    std::vector<const TJsonObject*> FDelivered;
};

} // namespace medidata
