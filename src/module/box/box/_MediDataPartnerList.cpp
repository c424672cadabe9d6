/*
 * Builds the directory's records page by page, from Box JSON through AddPage or from stored bytes
 * through AddPackedPage. Both keep the packed block in FPages and make records that point into it.
 * ListLoaded then sorts the positions by GLN into FGLNIndex, which GetIndexOfGLN searches by
 * binary search. Pages added after that are not found until ListLoaded runs again.
 */
#include "box/_MediDataPartnerList.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <boost/json/value.hpp>
#include <numeric>
#include <utility>

namespace medidata {

namespace {

// The first byte of the stored list: a later layout of the records gets another one, and a list of a layout
// this program does not know is not taken.
constexpr std::uint8_t PackedFormat = 1;

} // namespace

TMediDataPartnerList::TMediDataPartnerList() = default;
TMediDataPartnerList::~TMediDataPartnerList() = default;

void TMediDataPartnerList::AddPage(const boost::json::array& AParticipants) {
    host::TBytes page{PackedFormat};
    for (const boost::json::value& element : AParticipants) {
        if (element.is_object()) {
            AppendPackedParticipant(page, element.get_object());
        }
    }
    // Spare capacity is dropped first, and the page is unpacked only once it sits in FPages, so
    // the records point into the block the list keeps.
    page.shrink_to_fit();
    FPages.push_back(std::move(page));
    UnpackLastPage();
}

void TMediDataPartnerList::AddPackedPage(host::TBytes APage) {
    if (APage.empty() || APage.front() != PackedFormat) {
        throw host::Exception("The stored participant records have a layout this program does not know");
    }
    FPages.push_back(std::move(APage));
    // Taking the page back out when its records cannot be made keeps FPages and FRecords in step.
    // FRecords is untouched in that case because UnpackLastPage collects into its own vector
    // before inserting.
    try {
        UnpackLastPage();
    } catch (...) {
        FPages.pop_back();
        throw;
    }
}

void TMediDataPartnerList::UnpackLastPage() {
    const host::TBytes& page = FPages.back();
    const std::uint8_t* cursor = page.data() + 1;
    const std::uint8_t* end = page.data() + page.size();
    std::vector<TParticipantRecord> records;
    while (cursor != end) {
        std::size_t size = 0;
        records.push_back(TParticipantRecord::Unpack(cursor, end, size));
        cursor += size;
    }
    FRecords.insert(FRecords.end(), records.begin(), records.end());
}

int TMediDataPartnerList::GetIndexOfGLN(std::string_view AGLN) const {
    const auto found = std::lower_bound(
        FGLNIndex.begin(), FGLNIndex.end(), AGLN,
        [this](std::uint32_t position, std::string_view gln) { return FRecords[position].Gln() < gln; });
    return found != FGLNIndex.end() && FRecords[*found].Gln() == AGLN ? static_cast<int>(*found) : -1;
}

void TMediDataPartnerList::ListLoaded() {
    FRecords.shrink_to_fit();
    std::vector<std::uint32_t> positions(FRecords.size());
    std::iota(positions.begin(), positions.end(), 0u);
    // Stable sorting keeps the ascending positions of one GLN in order: GLNs "b", "a", "b" at
    // positions 0, 1, 2 sort to 1, 0, 2, and the index keeps 1 and 2.
    std::stable_sort(positions.begin(), positions.end(), [this](std::uint32_t left, std::uint32_t right) {
        return FRecords[left].Gln() < FRecords[right].Gln();
    });
    // Of the positions of one GLN, now in ascending order, the last is the one the index keeps.
    FGLNIndex.clear();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + 1 == positions.size() || FRecords[positions[i]].Gln() != FRecords[positions[i + 1]].Gln()) {
            FGLNIndex.push_back(positions[i]);
        }
    }
    FGLNIndex.shrink_to_fit();
}

} // namespace medidata
