#pragma once

#include "box/_MediDataPartnerList.hpp"
#include "box/_PartnerAddressTable.hpp"
#include "host/core/Clock.hpp"
#include "host/core/NamedVariantList.hpp"
#include "host/datastore/DataStore.hpp"
#include "host/plugin/ProviderInstance.hpp"
#include "host/plugin/ProviderItem.hpp"
#include "http/_MediDataHTTP.hpp"
#include "module/_ParticipantDirectoryLoader.hpp"
#include "module/_ParticipantSnapshot.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace medidata {

// A paged list of the Box with more pages than this is taken for one that pages in a circle.
inline constexpr int MaxListPages = 1000;
// A directory older than this no longer serves the receiver check when no newer one can be loaded: the Box
// alone then decides whom it delivers to.
inline constexpr std::chrono::hours MaxDirectoryAge{7 * 24};

// The provider instance of the MediData Box mode: talks to the Box REST interface over HTTPS. It keeps a
// snapshot of the connection settings and the participant directory taken with it, and makes a fresh session
// for every request or paging loop. The connections below the sessions are the host's: one that a request
// which may be repeated leaves open is kept for the next such request to the same server with the same client
// certificate, across sessions and operations; an upload always goes over a connection of its own.
class TMediDataBoxProviderComInstance : public host::TCustomCommunicationProviderComInstance,
                                        public IParticipantDirectoryLoader {
public:
    static const host::TProviderInstanceClass ClassInfo;

    explicit TMediDataBoxProviderComInstance(host::TNxCommunicationProviderItem& AOwner);
    ~TMediDataBoxProviderComInstance() override;

    // Uploads every attachment of the item to the Box, one upload each, and marks the item sent.
    void SendSingle(const std::shared_ptr<host::INxCommItemData>& item,
                    const std::shared_ptr<host::ITesselEventLogger>& logger) override;

    // Asks the Box what became of each uploaded attachment and combines the answers into the item's state.
    void RetreiveDeliveryState(const std::shared_ptr<host::INxCommItemData>& item) override;

    // Takes in the Box's documents as new items, then logs and marks its notifications; true when items came.
    bool RetreiveMessages(std::shared_ptr<host::INxCommItemDataList>& items,
                          const std::shared_ptr<host::ITesselEventLogger>& logger) override;
    // Confirms to the Box every document whose item the host has stored.
    void RetreivedMessagesStored(const std::shared_ptr<host::INxCommItemDataList>& items,
                                 const std::shared_ptr<host::ITesselEventLogger>& logger) override;

    const TMediDataPartnerList& PartnerList() const noexcept { return *FPartnerList; }
    bool Connected() const noexcept { return FConnected; }

    // Takes a new settings snapshot when a snapshot setting changed, the day changed or none was taken yet,
    // and brings the participant directory up to date for it: the directory another process stored today
    // with the same settings is taken as it is; otherwise it is loaded from the Box. A load that fails stops
    // nothing: it is logged, the last complete directory serves (up to MaxDirectoryAge; after that the Box
    // alone checks receivers), and the load is tried again after a delay that grows with every failure,
    // not at every operation. An empty base URL never connects.
    void ConnectBox();
    // A new session on the snapshot's settings and the current certificate and password; the caller owns it.
    // The sessions of one retrieval share the certificate and password read at its start.
    std::unique_ptr<TMediDataHTTP> CreateMediDataHTTP() const;
    // The snapshot's settings with the certificate and its password read now.
    TBoxSessionContext SessionContext() const;

    // Loads the directory from the Box now, also when today's is loaded or stored already: the practice asked
    // for it. Raises what the load raised, and EMediPortException when no Box is configured.
    void LoadParticipantDirectory() override;

    // Reloads the participant directory from the Box, page by page, stores it for the practice (see
    // _ParticipantSnapshot.hpp) and synchronises it into the host's address table. A load that fails leaves
    // the last complete directory in place, in memory and in store; the pages it read are synchronised too
    // and count beside it in the receiver check until a load completes.
    void LoadMediDataPartnerData();
    // Adds the participant objects of one page to `AList` as records.
    static void AddParticipants(TMediDataPartnerList& AList, const boost::json::array& AParticipants);
    // Brings the host's addresses up to date with the participants of `AList`: matched by BAG number (only
    // the GLN is taken over), else by company name and GLN, else created.
    void SyncPartnerAddresses(const TMediDataPartnerList& AList);
    // Takes over the GLN of the participants into the addresses with their BAG numbers; returns the
    // participants that no address matched so.
    std::vector<const TJsonObject*> UpdatePartnersByBAGNumber(TPartnerAddressTable& ATable,
                                                              const TMediDataPartnerList& AList);

    void SendItem(host::INxCommItemData& AItem);
    void UploadAttachment(host::INxCommItemData& AItem, int AIndex, const std::string& AReceiverGLN);
    // The attachment's meta values, its document reference and its content; true when it was read.
    bool ReadAttachment(const host::INxCommItemData& AItem, int AIndex,
                        std::unique_ptr<host::TNamedVariantList>& AMetaValues,
                        std::string& ADocumentReference, host::TBytes& AContent) const;
    // Raises EMediPortAbortException for a receiver that is no participant while PrintCenter is off.
    void CheckReceiverGLN(const std::string& AGLN) const;
    bool IsKnownPartnerGLN(const std::string& AGLN) const;

    void RetrieveDownloads(host::TCommItemDataList& AList,
                           const std::shared_ptr<host::ITesselEventLogger>& ALogger);
    void ProcessDownload(host::TCommItemDataList& AList, const boost::json::object& ADownload,
                         const std::shared_ptr<host::ITesselEventLogger>& ALogger);
    void RetrieveNotifications(const std::string& APath,
                               const std::shared_ptr<host::ITesselEventLogger>& ALogger);
    std::vector<boost::json::value>
    ReadNotificationPages(const std::string& APath, const std::shared_ptr<host::ITesselEventLogger>& ALogger);
    void ProcessNotification(const std::string& APath,
                             const std::shared_ptr<host::ITesselEventLogger>& ALogger,
                             const boost::json::value& ANotification);

    void UpdateDeliveryState(host::INxCommItemData& AItem);
    void RefreshAttachmentState(host::INxCommItemData& AItem, int AIndex);

private:
    bool SnapshotIsCurrent() const;
    void TakeSnapshot();
    // Takes a new snapshot; connected, with the directory still to bring up to date, unless the base URL is
    // empty. True when connected.
    bool Reconnect();
    // The directory of the current snapshot serves: loaded, or taken as another process stored it today.
    void DirectoryInPlace();
    // The SHA-256 of the five snapshot settings: a stored directory loaded with another one is not today's.
    std::string SnapshotFingerprint() const;
    void BringDirectoryUpToDate();
    // Takes the directory stored today with this snapshot's settings; false when there is none.
    bool TakeStoredDirectoryOfToday(host::IDataStore& AStore);
    // After a load that failed or while the next load is not due: the last complete directory serves, from
    // memory or from the store, unless it is older than MaxDirectoryAge.
    void ServeLastCompleteDirectory(host::IDataStore& AStore);
    // Replaces the partner list with the stored directory; false when none is stored.
    bool TakeStoredDirectory(host::IDataStore& AStore);
    // Adds the participants of every page to `AList` and stores each page with `AStored`.
    void LoadParticipantPages(TMediDataPartnerList& AList, TParticipantSnapshotWriter& AStored);
    // Updates the addresses of the participants by company name and GLN and adds the others as new addresses;
    // returns the participants of the new addresses in the order they were added.
    std::vector<const TJsonObject*>
    UpdatePartnersByName(TPartnerAddressTable& ATable, const std::vector<const TJsonObject*>& AParticipants);
    // Gives new addresses the partner assignment and, to those of participants with law types, the marker.
    void AttachNewAddresses(const std::vector<std::int64_t>& AAddressIDs,
                            const std::vector<const TJsonObject*>& AParticipants);

    bool FConnected = false;
    std::unique_ptr<TMediDataPartnerList> FPartnerList;
    // When the Box delivered the complete directory the partner list holds; nothing while it holds none.
    std::optional<host::TDateTime> FPartnerListLoaded;
    // The pages of a load that failed, until a load completes.
    std::unique_ptr<TMediDataPartnerList> FPartialPartnerList;
    // The directory of the current snapshot is in place: loaded, or taken from the store.
    bool FDirectoryCurrent = false;
    // No complete directory young enough to go by: receivers are left to the Box.
    bool FReceiversUnchecked = false;
    std::string FLoadedClientID;
    host::TDateTime FLastConnectTime;
    std::int32_t FLoadedCertRelease = 0;
    std::string FBaseURL;
    std::string FUsername;
    std::string FPassword;
    // What the sessions of the retrieval under way share: its few requests read the certificate and its
    // password once, at its start, as they take the connection snapshot. Nothing outside a retrieval.
    std::optional<TBoxSessionContext> FRetrievalContext;
};

} // namespace medidata
