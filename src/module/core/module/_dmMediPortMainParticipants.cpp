// The participant directory as the practice reaches it: a load on request, and what the last complete load
// stored.
#include "host/json/JSONUtils.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "module/_ParticipantDirectoryLoader.hpp"
#include "module/_ParticipantSnapshot.hpp"
#include "module/_dmMediPortMain.hpp"

#include <boost/json/serialize.hpp>

namespace medidata {

// An instance of the first communication provider is created. Only one that implements
// IParticipantDirectoryLoader can load the directory. The answer is read back from the stored
// summary rather than from the loader. Its "participants" value is serialized as JSON, so 42 gives
// "42 participants, loaded " followed by the "loaded" string. at() throws if either key is absent.
std::string TdmMediPortMain::SyncParticipants() {
    const auto instance = CRMEDocumentCommunicationProviderClient->CommProviders(0).CreateProviderInstance();
    auto* loader = dynamic_cast<IParticipantDirectoryLoader*>(instance.get());
    if (loader == nullptr) {
        throw EMediPortException(
            "The MediPort mode keeps no participant directory: only the MediData Box mode loads one");
    }
    loader->LoadParticipantDirectory();
    const boost::json::value summary = host::TJSONUtils::Parse(ParticipantDirectorySummary());
    return boost::json::serialize(summary.at("participants")) + " participants, loaded " +
           std::string(summary.at("loaded").as_string());
}

// The summary is read from the host's data store, not from a provider instance.
std::string TdmMediPortMain::ParticipantDirectorySummary() const {
    return ReadParticipantSummary(*GetMainInterface()->GetDataStore());
}

std::string TdmMediPortMain::ParticipantDirectory() const {
    return ReadParticipantSnapshot(*GetMainInterface());
}

} // namespace medidata
