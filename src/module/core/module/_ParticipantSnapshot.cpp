#include "module/_ParticipantSnapshot.hpp"

#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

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

} // namespace

void SaveParticipantSnapshot(host::IMainInterface& AHost, const json::array& AParticipants) {
    const std::string loaded = host::FormatLocalDateTime(host::Now());
    const std::string directory =
        json::serialize(json::object{{"loaded", loaded}, {"participants", AParticipants}});
    const std::string summary =
        json::serialize(json::object{{"loaded", loaded}, {"participants", AParticipants.size()}});
    const auto store = AHost.GetDataStore();
    AHost.GetDatabase()->InTransaction([&] {
        store->Put(ParticipantDirectoryGUID, "", host::BytesOf(directory));
        store->Put(ParticipantDirectoryGUID, ParticipantSummaryVariant, host::BytesOf(summary));
    });
}

std::string ReadParticipantSummary(host::IDataStore& AStore) {
    return ReadEntry(AStore, ParticipantSummaryVariant);
}

std::string ReadParticipantSnapshot(host::IDataStore& AStore) {
    return ReadEntry(AStore, "");
}

} // namespace medidata
