#pragma once

#include "host/datastore/DataStore.hpp"
#include "host/plugin/MainInterface.hpp"

#include <boost/json/array.hpp>
#include <string>

namespace medidata {

// The participant directory as the last complete load found it, kept in the host's data store so that the
// practice can look at it without asking the Box. The entry holds
//   {"loaded":"<ISO 8601 local time with offset>","participants":[<participant objects as the Box sent
//   them>]}
// and its variant "summary" holds {"loaded":"...","participants":<count>}, so that a look at the directory's
// age and size does not read every participant.
inline constexpr const char* ParticipantDirectoryGUID = "{C8858BD5-4128-4B53-AEF9-0BCC19220675}";
inline constexpr const char* ParticipantSummaryVariant = "summary";

// Replaces the stored directory with `AParticipants`, loaded now. Both entries are written in one
// transaction of the host database, which holds the data store, so that no reader finds the summary of
// another directory than the one stored beside it.
void SaveParticipantSnapshot(host::IMainInterface& AHost, const boost::json::array& AParticipants);

// The stored summary as JSON text; empty when no directory was ever loaded whole.
std::string ReadParticipantSummary(host::IDataStore& AStore);
// The stored directory as JSON text; empty when no directory was ever loaded whole.
std::string ReadParticipantSnapshot(host::IDataStore& AStore);

} // namespace medidata
