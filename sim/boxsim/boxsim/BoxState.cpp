/*
 * Holds one account's uploads, downloads and notifications in memory, along with the status texts
 * and fresh transmission references. Uploads sit in a vector with a map from reference to
 * position; downloads sit in a vector that is searched front to back. The notifications of the two
 * lists sit in ordered maps keyed by a sequence number drawn from one counter for both lists. That
 * lets pages run oldest first, either by sequence or by position. Reset empties everything but
 * that counter.
 */
#include "boxsim/BoxState.hpp"

#include "simcommon/RandomHex.hpp"

#include <algorithm>
#include <iterator>

namespace boxsim {

namespace {

// Ela maps to slot 0 and every other list to slot 1; the snapshot code uses the same slots.
std::map<std::uint64_t, TNotification>& ListOf(std::map<std::uint64_t, TNotification> (&lists)[2],
                                               TNotificationList list) {
    return lists[list == TNotificationList::Ela ? 0 : 1];
}

using TNotificationIterator = std::map<std::uint64_t, TNotification>::const_iterator;

// Takes up to limit entries starting at position; more is true when at least one entry is left
// past the page. The pointers refer into the map and stay valid until that notification is removed
// or the lists are cleared.
std::vector<const TNotification*> PageFrom(TNotificationIterator position, TNotificationIterator end,
                                           std::size_t limit, bool& more) {
    std::vector<const TNotification*> page;
    for (; position != end && page.size() < limit; ++position) {
        page.push_back(&position->second);
    }
    more = position != end;
    return page;
}

} // namespace

std::string StatusText(TUploadStatus status) {
    switch (status) {
    case TUploadStatus::Processing:
        return "PROCESSING";
    case TUploadStatus::Done:
        return "DONE";
    case TUploadStatus::Error:
        return "ERROR";
    }
    // Only reached for a value outside the enum.
    return "ERROR";
}

// The match is exact and case-sensitive, so "done" gives nothing.
std::optional<TUploadStatus> StatusFromText(const std::string& text) {
    for (const TUploadStatus status :
         {TUploadStatus::Processing, TUploadStatus::Done, TUploadStatus::Error}) {
        if (StatusText(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

std::string NewTransmissionReference() {
    return "ELA-" + simcommon::RandomHex(12);
}

TUpload& TBoxState::AddUpload(TUpload upload) {
    // The position is taken before the push, so it is the index the new upload gets. A repeated
    // reference points the index at the newest upload, while the older one stays in the vector.
    FUploadIndex[upload.Reference] = FUploads.size();
    return FUploads.emplace_back(std::move(upload));
}

TUpload* TBoxState::FindUpload(const std::string& reference) {
    const auto found = FUploadIndex.find(reference);
    // The pointer is into the vector, so it is valid only until the next AddUpload, which may
    // reallocate it.
    return found == FUploadIndex.end() ? nullptr : &FUploads[found->second];
}

TDownload& TBoxState::AddDownload(TDownload download) {
    return FDownloads.emplace_back(std::move(download));
}

const TDownload* TBoxState::FindDownload(const std::string& reference) const {
    // Confirmed documents are skipped, so once a reference is confirmed it is no longer found
    // here.
    const auto found = std::find_if(FDownloads.begin(), FDownloads.end(), [&](const TDownload& download) {
        return !download.Confirmed && download.Reference == reference;
    });
    return found == FDownloads.end() ? nullptr : &*found;
}

bool TBoxState::ConfirmDownload(const std::string& reference) {
    const auto found = std::find_if(FDownloads.begin(), FDownloads.end(), [&](const TDownload& download) {
        return download.Reference == reference;
    });
    // The first document with the reference decides, whether it is confirmed or not.
    if (found == FDownloads.end() || found->Confirmed) {
        return false;
    }
    found->Confirmed = true;
    return true;
}

const TNotification& TBoxState::AddNotification(TNotificationList list, boost::json::object record) {
    // One counter serves both lists, so ids within a list can skip numbers. Filing Ela, System,
    // Ela gives ids 1, 2 and 3, and the Ela list holds 1 and 3. Any "id" in the incoming record is
    // overwritten.
    const std::uint64_t sequence = FNextSequence++;
    record["id"] = std::to_string(sequence);
    auto& target = ListOf(FNotifications, list);
    return target[sequence] = TNotification{sequence, std::move(record)};
}

bool TBoxState::RemoveNotification(TNotificationList list, const std::string& id) {
    std::uint64_t sequence = 0;
    try {
        std::size_t used = 0;
        // An empty id, a non-numeric id and one out of range all throw and count as not found.
        // Trailing characters, as in "12x", are caught by comparing the parsed length with the
        // whole length.
        sequence = std::stoull(id, &used);
        if (used != id.size()) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return ListOf(FNotifications, list).erase(sequence) > 0;
}

std::vector<const TNotification*> TBoxState::NotificationPage(TNotificationList list, std::uint64_t after,
                                                              std::size_t limit, bool& more) const {
    const auto& source = FNotifications[list == TNotificationList::Ela ? 0 : 1];
    // upper_bound skips every sequence up to and including after. Example: a list of 3, 5 and 8
    // with after 5 and limit 1 gives 8 with more false; after 0 starts at the oldest.
    return PageFrom(source.upper_bound(after), source.end(), limit, more);
}

std::vector<const TNotification*> TBoxState::NotificationsFrom(TNotificationList list, std::uint64_t offset,
                                                               std::size_t limit, bool& more) const {
    const auto& source = FNotifications[list == TNotificationList::Ela ? 0 : 1];
    auto start = source.begin();
    // The offset is clamped to the list's size, so advancing never passes the end. An offset
    // beyond the size yields an empty page with more false.
    std::advance(start, std::min<std::uint64_t>(offset, source.size()));
    return PageFrom(start, source.end(), limit, more);
}

// FNextSequence is kept, so notifications filed after a reset get ids above all earlier ones.
void TBoxState::Reset() {
    FUploads.clear();
    FUploadIndex.clear();
    FDownloads.clear();
    FNotifications[0].clear();
    FNotifications[1].clear();
    FRequestCounts.clear();
}

} // namespace boxsim
