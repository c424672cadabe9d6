/*
 * Keeps the directory's retry record in the host data store under the directory's GUID and the
 * variant "retry". ReadDirectoryLoadRetry parses the record back, RecordFailedDirectoryLoad
 * rewrites it after each failed load with a count and a doubling delay, and
 * ClearDirectoryLoadRetry removes it.
 */
#include "box/_DirectoryLoadRetry.hpp"

#include "host/json/JSONUtils.hpp"
#include "module/_ParticipantSnapshot.hpp"

#include <algorithm>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace medidata {

namespace {

namespace json = boost::json;

constexpr const char* RetryVariant = "retry";
constexpr std::chrono::minutes FirstRetryDelay{1};
constexpr std::chrono::minutes LongestRetryDelay{60};

} // namespace

std::chrono::minutes DirectoryRetryDelay(int failures) {
    std::chrono::minutes delay = FirstRetryDelay;
    // Doubles once for each failure beyond the first and stops at the cap, so a very large count
    // cannot overflow: 1 failure gives 1 minute, 3 give 4, and 7 reach 64, which is cut to 60. A
    // count of zero or below gives 1 minute.
    for (int i = 1; i < failures && delay < LongestRetryDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, LongestRetryDelay);
}

std::optional<TDirectoryLoadRetry> ReadDirectoryLoadRetry(host::IDataStore& AStore) {
    if (!AStore.Exists(ParticipantDirectoryGUID, RetryVariant)) {
        return std::nullopt;
    }
    host::TDataStreamWrapper content(AStore.Get(ParticipantDirectoryGUID, RetryVariant)->GetContent());
    const json::value record = host::TJSONUtils::Parse(host::StringOf(host::StreamToRawByteString(content)));
    return TDirectoryLoadRetry{static_cast<int>(record.at("failures").to_number<std::int64_t>()),
                               host::ISO8601ToDate(std::string(record.at("nextAttempt").as_string())),
                               std::string(record.at("fingerprint").as_string())};
}

TDirectoryLoadRetry RecordFailedDirectoryLoad(host::IDataStore& AStore, const std::string& AFingerprint,
                                              const std::optional<TDirectoryLoadRetry>& ABefore) {
    // The count goes on only under the same connection fingerprint: after {3, "a"}, a failure
    // under "a" gives 4 and an 8-minute wait, while a failure under "b" starts again at 1.
    const int failures = ABefore && ABefore->Fingerprint == AFingerprint ? ABefore->Failures + 1 : 1;
    const TDirectoryLoadRetry retry{failures, host::Now() + DirectoryRetryDelay(failures), AFingerprint};
    const std::string text =
        json::serialize(json::object{{"failures", retry.Failures},
                                     {"nextAttempt", host::FormatLocalDateTime(retry.NextAttempt)},
                                     {"fingerprint", retry.Fingerprint}});
    AStore.Put(ParticipantDirectoryGUID, RetryVariant, host::BytesOf(text));
    return retry;
}

void ClearDirectoryLoadRetry(host::IDataStore& AStore) {
    AStore.Remove(ParticipantDirectoryGUID, RetryVariant);
}

} // namespace medidata
