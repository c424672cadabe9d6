#include "module/_ParticipantSnapshot.hpp"

#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"
#include "host/json/JSONUtils.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <string_view>
#include <utility>

namespace medidata {

namespace {

namespace json = boost::json;

std::string ReadEntry(host::IDataStore& store, const std::string& variant) {
    if (!store.Exists(ParticipantDirectoryGUID, variant)) {
        return {};
    }
    host::TDataStreamWrapper content(store.Get(ParticipantDirectoryGUID, variant)->GetContent());
    return host::StringOf(host::StreamToRawByteString(content));
}

void Append(host::TBytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

} // namespace

void TParticipantSnapshotText::Add(const json::object& AParticipant) {
    if (FCount > 0) {
        FDirectory.push_back(',');
    }
    Append(FDirectory, json::serialize(AParticipant));
    ++FCount;
}

host::TBytes TParticipantSnapshotText::TakeDirectory(const std::string& ALoaded) {
    const std::string head = "{\"loaded\":" + json::serialize(json::value(ALoaded)) + ",\"participants\":[";
    FDirectory.insert(FDirectory.begin(), head.begin(), head.end());
    Append(FDirectory, "]}");
    FCount = 0;
    return std::exchange(FDirectory, host::TBytes());
}

void SaveParticipantSnapshot(host::IMainInterface& AHost, TParticipantSnapshotText& AParticipants,
                             host::TDateTime ALoaded, const std::string& AFingerprint) {
    const std::string loaded = host::FormatLocalDateTime(ALoaded);
    const std::string summary =
        json::serialize(json::object{{"loaded", loaded}, {"participants", AParticipants.Count()}});
    const std::string stamp =
        json::serialize(json::object{{"loaded", loaded}, {"fingerprint", AFingerprint}});
    const host::TBytes directory = AParticipants.TakeDirectory(loaded);
    const auto store = AHost.GetDataStore();
    AHost.GetDatabase()->InTransaction([&] {
        store->Put(ParticipantDirectoryGUID, "", directory);
        store->Put(ParticipantDirectoryGUID, ParticipantSummaryVariant, host::BytesOf(summary));
        store->Put(ParticipantDirectoryGUID, ParticipantConnectionVariant, host::BytesOf(stamp));
    });
}

std::optional<TParticipantSnapshotStamp> ReadParticipantSnapshotStamp(host::IDataStore& AStore) {
    const std::string text = ReadEntry(AStore, ParticipantConnectionVariant);
    if (text.empty()) {
        return std::nullopt;
    }
    const json::value stamp = host::TJSONUtils::Parse(text);
    return TParticipantSnapshotStamp{host::ISO8601ToDate(std::string(stamp.at("loaded").as_string())),
                                     std::string(stamp.at("fingerprint").as_string())};
}

std::string ReadParticipantSummary(host::IDataStore& AStore) {
    return ReadEntry(AStore, ParticipantSummaryVariant);
}

std::string ReadParticipantSnapshot(host::IDataStore& AStore) {
    return ReadEntry(AStore, "");
}

} // namespace medidata
