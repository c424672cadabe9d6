#pragma once

#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/plugin/MainInterface.hpp"

#include <boost/json/object.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace medidata {

// The participant directory as the last complete load found it, kept in the host's data store so that the
// practice can look at it without asking the Box. The entry holds
//   {"loaded":"<ISO 8601 local time with offset>","participants":[<participant objects as the Box sent
//   them>]}
// and its variant "summary" holds {"loaded":"...","participants":<count>}, so that a look at the directory's
// age and size does not read every participant. Its variant "connection" holds
//   {"loaded":"...","fingerprint":"<SHA-256 of the connection settings it was loaded with>"}
// so that another process on the same day and settings takes the stored directory instead of loading it
// again, without reading the settings (passwords among them) back from it.
inline constexpr const char* ParticipantDirectoryGUID = "{C8858BD5-4128-4B53-AEF9-0BCC19220675}";
inline constexpr const char* ParticipantSummaryVariant = "summary";
inline constexpr const char* ParticipantConnectionVariant = "connection";

// When the stored directory was loaded, and with which connection settings.
struct TParticipantSnapshotStamp {
    host::TDateTime Loaded;
    std::string Fingerprint;
};

// The participants of a load, gathered page by page as the JSON text the stored directory holds, so that a
// large directory is not kept a second time as objects until the load is complete.
class TParticipantSnapshotText {
public:
    void Add(const boost::json::object& AParticipant);
    std::size_t Count() const noexcept { return FCount; }
    // The stored directory's text with the participants added, loaded at `ALoaded`; leaves this empty.
    host::TBytes TakeDirectory(const std::string& ALoaded);

private:
    // The participants' text, gathered as the bytes that are stored, so that taking the directory makes no
    // second copy of a text of megabytes.
    host::TBytes FDirectory;
    std::size_t FCount = 0;
};

// Replaces the stored directory with `AParticipants`, loaded at `ALoaded` with the connection settings of
// `AFingerprint`, and empties them. Every entry is written in one transaction of the host database, which
// holds the data store, so that no reader finds the summary or the stamp of another directory than the one
// stored beside it.
void SaveParticipantSnapshot(host::IMainInterface& AHost, TParticipantSnapshotText& AParticipants,
                             host::TDateTime ALoaded, const std::string& AFingerprint);

// The stamp of the stored directory; nothing when none was stored with one.
std::optional<TParticipantSnapshotStamp> ReadParticipantSnapshotStamp(host::IDataStore& AStore);

// The stored summary as JSON text; empty when no directory was ever loaded whole.
std::string ReadParticipantSummary(host::IDataStore& AStore);
// The stored directory as JSON text; empty when no directory was ever loaded whole.
std::string ReadParticipantSnapshot(host::IDataStore& AStore);

} // namespace medidata
