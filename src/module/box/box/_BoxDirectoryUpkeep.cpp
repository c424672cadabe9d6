// When the participant directory is loaded from the Box, when the stored one is taken instead, and what
// serves while the Box cannot deliver it.
#include "box/_BoxProvider.hpp"
#include "box/_DirectoryLoadRetry.hpp"
#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/value.hpp>
#include <memory>
#include <optional>

namespace medidata {

namespace {

namespace json = boost::json;

// Writes at warning level only when the main module has an event logger; without one, the warning
// is dropped.
void LogDirectoryWarning(const std::string& text) {
    if (const auto logger = dmMediPortMain->EventLogger()) {
        logger->Log(text, host::elkWarning, true, false);
    }
}

// A directory read back from the store, together with the time it was first loaded from the Box,
// which ServeLastCompleteDirectory uses to judge its age.
struct TStoredDirectory {
    std::unique_ptr<TMediDataPartnerList> List;
    host::TDateTime Loaded;
};

// The stored directory as the records of its pages hold it; nothing when it was stored without them or they
// cannot be read.
std::optional<TStoredDirectory> ReadStoredRecords(host::IDataStore& store) {
    const std::optional<TParticipantSnapshotStamp> stamp = ReadParticipantSnapshotStamp(store);
    // A stamp without a digest yields nothing here, so TakeStoredDirectory falls back to the text
    // form.
    if (!stamp || stamp->Digest.empty()) {
        return std::nullopt;
    }
    auto list = std::make_unique<TMediDataPartnerList>();
    // One page that cannot be read discards the whole list, so a partial directory is never served
    // from the records.
    try {
        for (const std::string& page : stamp->Pages) {
            list->AddPackedPage(ReadParticipantRecords(store, page));
        }
    } catch (const host::Exception&) {
        return std::nullopt;
    }
    list->ListLoaded();
    return TStoredDirectory{std::move(list), stamp->Loaded};
}

// The stored directory made from its text.
std::optional<TStoredDirectory> ReadStoredText(host::IMainInterface& host) {
    const std::string text = ReadParticipantSnapshot(host);
    if (text.empty()) {
        return std::nullopt;
    }
    // Unlike the records path, text that is not JSON or that lacks "participants" or "loaded"
    // throws out of this function instead of yielding nothing.
    const json::value stored = host::TJSONUtils::Parse(text);
    auto list = std::make_unique<TMediDataPartnerList>();
    list->AddPage(stored.at("participants").as_array());
    list->ListLoaded();
    return TStoredDirectory{std::move(list),
                            host::ISO8601ToDate(std::string(stored.at("loaded").as_string()))};
}

} // namespace

// Sources are tried in order: a stored directory loaded today under the current fingerprint, then
// the last complete directory while a failed load's wait is still running, and only otherwise the
// Box itself.
void TMediDataBoxProviderComInstance::BringDirectoryUpToDate() {
    host::IDataStore& store = *dmMediPortMain->GetMainInterface()->GetDataStore();
    if (TakeStoredDirectoryOfToday(store)) {
        DirectoryInPlace();
        return;
    }
    const std::string fingerprint = SnapshotFingerprint();
    const std::optional<TDirectoryLoadRetry> retry = ReadDirectoryLoadRetry(store);
    // The wait applies only to the same fingerprint, so a changed fingerprint makes a new load be
    // tried at once, even inside the wait.
    if (retry && retry->Fingerprint == fingerprint && host::Now() < retry->NextAttempt) {
        ServeLastCompleteDirectory(store);
        return;
    }
    try {
        LoadMediDataPartnerData();
        // The retry record is removed after a success, and only when one was read.
        if (retry) {
            ClearDirectoryLoadRetry(store);
        }
    } catch (const host::EAbort&) {
        throw;
    } catch (const std::exception& error) {
        const TDirectoryLoadRetry next = RecordFailedDirectoryLoad(store, fingerprint, retry);
        ServeLastCompleteDirectory(store);
        // When receivers are unchecked, the message gives MaxDirectoryAge in days, taking its
        // count as hours: a count of 168 reads as 7 days.
        LogDirectoryWarning(
            "The participant directory could not be loaded; " +
            (FReceiversUnchecked
                 ? "no directory of the last " + std::to_string(MaxDirectoryAge.count() / 24) +
                       " days is at hand, so the MediData Box alone checks the receivers"
                 : "the one loaded " + host::FormatLocalDateTime(*FPartnerListLoaded) +
                       " checks the receivers") +
            ". Next try at " + host::FormatLocalDateTime(next.NextAttempt) + ": " + error.what());
        return;
    }
    DirectoryInPlace();
}

// The stamp is checked and the directory read within one ReadTogether call. A directory is taken
// only when its fingerprint matches and it was loaded on today's date, so one loaded yesterday at
// 23:59 is not taken today, however few minutes old it is.
bool TMediDataBoxProviderComInstance::TakeStoredDirectoryOfToday(host::IDataStore& AStore) {
    bool taken = false;
    dmMediPortMain->ReadTogether([&] {
        const std::optional<TParticipantSnapshotStamp> stamp = ReadParticipantSnapshotStamp(AStore);
        taken = stamp && stamp->Fingerprint == SnapshotFingerprint() &&
                host::DateOf(stamp->Loaded) == host::Today() && TakeStoredDirectory(AStore);
    });
    return taken;
}

// A directory already in memory is kept, and the store is read only when none is loaded. Receivers
// count as unchecked when there is still no directory, or when the one at hand is older than
// MaxDirectoryAge.
void TMediDataBoxProviderComInstance::ServeLastCompleteDirectory(host::IDataStore& AStore) {
    if (!FPartnerListLoaded) {
        TakeStoredDirectory(AStore);
    }
    FReceiversUnchecked = !FPartnerListLoaded || host::Now() - *FPartnerListLoaded > MaxDirectoryAge;
}

// The records form is preferred and the text form is the fallback. The members change only when
// one of them was read, so a failed read leaves the directory in memory as it was.
bool TMediDataBoxProviderComInstance::TakeStoredDirectory(host::IDataStore& AStore) {
    std::optional<TStoredDirectory> stored;
    dmMediPortMain->ReadTogether([&] {
        stored = ReadStoredRecords(AStore);
        if (!stored) {
            stored = ReadStoredText(*dmMediPortMain->GetMainInterface());
        }
    });
    if (!stored) {
        return false;
    }
    FPartnerList = std::move(stored->List);
    FPartnerListLoaded = stored->Loaded;
    return true;
}

} // namespace medidata
