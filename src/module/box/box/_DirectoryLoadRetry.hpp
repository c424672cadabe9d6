#pragma once

#include "host/core/Clock.hpp"
#include "host/datastore/DataStore.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace medidata {

// Failed loads of the participant directory in a row and when to try again, kept beside the stored
// directory (variant "retry") so that every process on the host database waits, not only the one that
// failed: a Box whose directory is out of reach is not asked again at every operation. The record holds
//   {"failures":<count>,"nextAttempt":"<ISO 8601 local time>","fingerprint":"<of the connection settings>"}
// and a change of the connection settings makes the next load due at once.
struct TDirectoryLoadRetry {
    int Failures = 0;
    host::TDateTime NextAttempt;
    std::string Fingerprint;
};

// How long to wait after `failures` failed loads in a row: a minute, doubled with each further failure, at
// most an hour.
std::chrono::minutes DirectoryRetryDelay(int failures);

// The record; nothing when the last load did not fail.
std::optional<TDirectoryLoadRetry> ReadDirectoryLoadRetry(host::IDataStore& AStore);
// Records one more failure under `AFingerprint` after `ABefore` (the record read before the load, if any) and
// returns the new record.
TDirectoryLoadRetry RecordFailedDirectoryLoad(host::IDataStore& AStore, const std::string& AFingerprint,
                                              const std::optional<TDirectoryLoadRetry>& ABefore);
// Forgets the failures after a load that completed.
void ClearDirectoryLoadRetry(host::IDataStore& AStore);

} // namespace medidata
