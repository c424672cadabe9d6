#pragma once

#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/plugin/MainInterface.hpp"

#include <boost/json/array.hpp>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace medidata {

// The participant directory as the last complete load found it, kept in the host's data store so that the
// practice can look at it without asking the Box, and so that another process takes it instead of loading it
// again. Each page the Box delivered is kept under the SHA-256 of its participants' text, <digest>:
//   variant "page:<digest>"     the page's participant objects as the Box sent them, joined by commas;
//   variant "records:<digest>"  the same participants as the provider that loaded them keeps them (for the
//                               Box provider, its packed records), so that another process need not parse
//                               them;
// so that a page the Box delivers again unchanged is neither written again nor kept twice. The variant
// "connection" is the directory's stamp, naming its pages in the Box's order:
//   {"loaded":"<ISO 8601 local time with offset>","fingerprint":"<SHA-256 of the connection settings it was
//    loaded with>","digest":"<SHA-256 of the page digests>","pages":["<digest>",...]}
// so that another process on the same day and settings takes the stored directory, without reading the
// settings (passwords among them) back from it, and so that a load that brings the same pages again writes
// none of them. The variant "summary" holds {"loaded":"...","participants":<count>}, so that a look at the
// directory's age and size does not read every participant. The directory as one JSON text,
//   {"loaded":"...","participants":[<participant objects as the Box sent them>]}
// is made from the pages; an earlier version stored that text itself as the entry (the empty variant), which
// serves as long as no stamp names pages.
inline constexpr const char* ParticipantDirectoryGUID = "{C8858BD5-4128-4B53-AEF9-0BCC19220675}";
inline constexpr const char* ParticipantSummaryVariant = "summary";
inline constexpr const char* ParticipantConnectionVariant = "connection";

// When the stored directory was loaded, with which connection settings, and of which pages it is made.
struct TParticipantSnapshotStamp {
    host::TDateTime Loaded;
    std::string Fingerprint;
    // Empty for a directory stored as one text.
    std::string Digest;
    std::vector<std::string> Pages;
};

// A load of the directory on its way into the data store: every page is stored as soon as it was read, unless
// the store holds it already, so that a directory of megabytes is never held whole, and becomes the stored
// directory only when Complete stamps it. The pages of a load that does not complete are named by no stamp;
// the next load that completes removes them (where the host lists the variants of an entry).
class TParticipantSnapshotWriter {
public:
    explicit TParticipantSnapshotWriter(host::IMainInterface& AHost);

    // Stores the participant objects of one page (elements that are no objects are left out) beside
    // `ARecords`, the same participants as the provider keeps them. A page without participants is left out.
    void AddPage(const boost::json::array& AParticipants, const host::TBytes& ARecords);
    std::size_t Count() const noexcept { return FCount; }

    // Makes the pages stored so far the stored directory, loaded at `ALoaded` with the connection settings of
    // `AFingerprint`, in one transaction of the host database (which holds the data store), so that no
    // reader finds the summary or the stamp of another directory than the pages beside them; then removes
    // the pages no longer named. When the stored directory is made of the same pages, only the time and the
    // settings of the load are written. Raises EMediPortException when a page of this load was removed
    // meanwhile by another process's load of another directory.
    void Complete(host::TDateTime ALoaded, const std::string& AFingerprint);

private:
    // Whether the page of that digest is stored whole, its text and its records.
    bool Stored(const std::string& ADigest) const;

    host::IMainInterface& FHost;
    // The directory's variants when the load began (where the host lists them): what need not be written.
    std::set<std::string> FStoredBefore;
    std::vector<std::string> FPages;
    std::size_t FCount = 0;
};

// The stamp of the stored directory; nothing when none was stored with one.
std::optional<TParticipantSnapshotStamp> ReadParticipantSnapshotStamp(host::IDataStore& AStore);

// The stored summary as JSON text; empty when no directory was ever loaded whole.
std::string ReadParticipantSummary(host::IDataStore& AStore);
// The stored directory as one JSON text, read on one moment of the host database; empty when no directory
// was ever loaded whole.
std::string ReadParticipantSnapshot(host::IMainInterface& AHost);
// The records stored with the page of that digest; empty when there are none.
host::TBytes ReadParticipantRecords(host::IDataStore& AStore, const std::string& APageDigest);

} // namespace medidata
