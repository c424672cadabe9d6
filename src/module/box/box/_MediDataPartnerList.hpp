#pragma once

#include "box/_ParticipantRecord.hpp"
#include "host/core/Bytes.hpp"

#include <boost/json/array.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

namespace medidata {

// The MediData participant directory: one compact record per participant (see _ParticipantRecord.hpp), in
// the order the Box delivered them, page by page, with an index from the receiving GLN to the list position.
// A directory of tens of thousands of participants takes a few megabytes; kept as parsed JSON it took tens.
class TMediDataPartnerList {
public:
    TMediDataPartnerList();
    ~TMediDataPartnerList();
    TMediDataPartnerList(const TMediDataPartnerList&) = delete;
    TMediDataPartnerList& operator=(const TMediDataPartnerList&) = delete;

    int Count() const noexcept { return static_cast<int>(FRecords.size()); }
    const TJsonObject* Items(int index) const { return &FRecords.at(static_cast<std::size_t>(index)); }

    // Adds the participant objects of one page of the directory, in the page's order; elements that are no
    // objects are left out.
    void AddPage(const boost::json::array& AParticipants);
    // The records of the page added last, packed as they are stored: a format byte, then each record in
    // its packed form.
    const host::TBytes& LastPage() const { return FPages.back(); }
    // Adds a page of records as LastPage gave them; raises host::Exception when the bytes hold no such page.
    void AddPackedPage(host::TBytes APage);

    // The list position recorded for the GLN by the last ListLoaded, or -1. Exact comparison.
    int GetIndexOfGLN(std::string_view AGLN) const;
    // Rebuilds the GLN index from the current entries; of two participants with one GLN the later position
    // wins, and a participant without a "glnReceiver" string is indexed under the empty text.
    void ListLoaded();

private:
    // Makes records of the packed participants of the page added last.
    void UnpackLastPage();

    // The packed participants, a block per page; a block is never changed once records point into it.
    std::vector<host::TBytes> FPages;
    std::vector<TParticipantRecord> FRecords;
    // The positions of the participants in the order of their GLNs, one per GLN: the latest.
    std::vector<std::uint32_t> FGLNIndex;
};

} // namespace medidata
