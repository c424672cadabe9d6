#pragma once

#include "boxsim/InvoiceInspection.hpp"

#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace boxsim {

enum class TUploadStatus { Processing, Done, Error };

std::string StatusText(TUploadStatus status);
std::optional<TUploadStatus> StatusFromText(const std::string& text);

struct TUpload {
    std::string Reference;
    boost::json::object Info;
    std::string Invoice;
    std::string Created;
    std::string Modified;
    TUploadStatus Status = TUploadStatus::Processing;
    unsigned PollsLeft = 0;            // status queries still answered with PROCESSING
    std::vector<std::string> Problems; // why inspection refused it; empty for a good invoice
};

struct TDownload {
    std::string Reference;
    std::string Created;
    std::string SenderGln;
    std::string DocumentReference;
    std::string Document;
    // Confirmed documents leave the practice's list but are kept, so that a test can count what was filed.
    bool Confirmed = false;
};

enum class TNotificationList { Ela, System };

struct TNotification {
    std::uint64_t Sequence = 0;
    boost::json::object Record; // as served, "id" included
};

// Everything the Box holds for one account. Not thread-safe: the service runs on one thread.
class TBoxState {
public:
    TUpload& AddUpload(TUpload upload);
    TUpload* FindUpload(const std::string& reference);
    const std::vector<TUpload>& Uploads() const noexcept { return FUploads; }

    TDownload& AddDownload(TDownload download);
    const TDownload* FindDownload(const std::string& reference) const;
    // Marks the document confirmed; false for a reference that was never filed or is confirmed already. A
    // confirmed document is found no more.
    bool ConfirmDownload(const std::string& reference);
    const std::vector<TDownload>& Downloads() const noexcept { return FDownloads; }

    // Gives the notification the next id of its list.
    const TNotification& AddNotification(TNotificationList list, boost::json::object record);
    bool RemoveNotification(TNotificationList list, const std::string& id);
    // Up to `limit` notifications with a sequence above `after`, oldest first; `more` says whether any
    // follow.
    std::vector<const TNotification*> NotificationPage(TNotificationList list, std::uint64_t after,
                                                       std::size_t limit, bool& more) const;
    // Up to `limit` notifications from position `offset` of the list as it stands, oldest first.
    std::vector<const TNotification*> NotificationsFrom(TNotificationList list, std::uint64_t offset,
                                                        std::size_t limit, bool& more) const;

    // Counts a request the service answered, by the name of its operation; tests read the counts to see how
    // often a client asked (the participant directory, say). Not part of the saved state.
    void CountRequest(const std::string& operation) { ++FRequestCounts[operation]; }
    const std::map<std::string, std::uint64_t>& RequestCounts() const noexcept { return FRequestCounts; }

    void Reset();

    // The whole state as one JSON object, bytes in base64, and back; Restore replaces what is there.
    boost::json::object Save() const;
    void Restore(const boost::json::object& saved);

private:
    std::vector<TUpload> FUploads;
    std::unordered_map<std::string, std::size_t> FUploadIndex;
    std::vector<TDownload> FDownloads;
    std::map<std::uint64_t, TNotification> FNotifications[2];
    std::uint64_t FNextSequence = 1;
    std::map<std::string, std::uint64_t> FRequestCounts;
};

// A fresh transmission reference: random, so references of different runs never meet.
std::string NewTransmissionReference();

} // namespace boxsim
