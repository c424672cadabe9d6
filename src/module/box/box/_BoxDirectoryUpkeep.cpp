// When the participant directory is loaded from the Box, when the stored one is taken instead, and what
// serves while the Box cannot deliver it.
#include "box/_BoxProvider.hpp"
#include "box/_DirectoryLoadRetry.hpp"
#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/value.hpp>

namespace medidata {

namespace {

namespace json = boost::json;

void LogDirectoryWarning(const std::string& text) {
    if (const auto logger = dmMediPortMain->EventLogger()) {
        logger->Log(text, host::elkWarning, true, false);
    }
}

} // namespace

void TMediDataBoxProviderComInstance::BringDirectoryUpToDate() {
    host::IDataStore& store = *dmMediPortMain->GetMainInterface()->GetDataStore();
    if (TakeStoredDirectoryOfToday(store)) {
        DirectoryInPlace();
        return;
    }
    const std::string fingerprint = SnapshotFingerprint();
    const std::optional<TDirectoryLoadRetry> retry = ReadDirectoryLoadRetry(store);
    if (retry && retry->Fingerprint == fingerprint && host::Now() < retry->NextAttempt) {
        ServeLastCompleteDirectory(store);
        return;
    }
    try {
        LoadMediDataPartnerData();
        if (retry) {
            ClearDirectoryLoadRetry(store);
        }
    } catch (const host::EAbort&) {
        throw;
    } catch (const std::exception& error) {
        const TDirectoryLoadRetry next = RecordFailedDirectoryLoad(store, fingerprint, retry);
        ServeLastCompleteDirectory(store);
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

bool TMediDataBoxProviderComInstance::TakeStoredDirectoryOfToday(host::IDataStore& AStore) {
    const std::optional<TParticipantSnapshotStamp> stamp = ReadParticipantSnapshotStamp(AStore);
    if (!stamp || stamp->Fingerprint != SnapshotFingerprint() ||
        host::DateOf(stamp->Loaded) != host::Today()) {
        return false;
    }
    return TakeStoredDirectory(AStore);
}

void TMediDataBoxProviderComInstance::ServeLastCompleteDirectory(host::IDataStore& AStore) {
    if (!FPartnerListLoaded) {
        TakeStoredDirectory(AStore);
    }
    FReceiversUnchecked = !FPartnerListLoaded || host::Now() - *FPartnerListLoaded > MaxDirectoryAge;
}

bool TMediDataBoxProviderComInstance::TakeStoredDirectory(host::IDataStore& AStore) {
    const std::string text = ReadParticipantSnapshot(AStore);
    if (text.empty()) {
        return false;
    }
    json::value stored = host::TJSONUtils::Parse(text);
    auto list = std::make_unique<TMediDataPartnerList>();
    AddParticipants(*list, stored.at("participants").as_array());
    list->ListLoaded();
    FPartnerList = std::move(list);
    FPartnerListLoaded = host::ISO8601ToDate(std::string(stored.at("loaded").as_string()));
    return true;
}

} // namespace medidata
